// Any byte string as an image block (both picture forms): pictures of the
// stated size or one of the program's errors, never a crash, a hang or an
// allocation the data cannot justify.
#include "bookdata/errors.h"
#include "bookdata/myclasses.h"
#include "render/imageclass.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TMemFile block(std::string(reinterpret_cast<const char *>(data), size));
  try {
    LoadImages(block);
  } catch (const EQuorlin &) {
  }
  for (int32_t i = 0; i < ImageCount(); i++) {
    TImageItem &image = ImageAt(i);
    const TXif &p = *image.Picture;
    if (p.Width < 0 || p.Height < 0 || (p.Width * p.Height > 0 && !p.Bits)) __builtin_trap();
    if (int64_t(p.Width) * p.Height * 4 > MaxPictureBytes) __builtin_trap();
    // Touch the last pixel: the memory must be there.
    if (p.Width > 0 && p.Height > 0) (void)p.PixelAt(p.Width - 1, p.Height - 1);
  }
  ClearImages();
  return 0;
}
