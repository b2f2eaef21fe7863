// Any byte string as an image block (both picture forms): pictures of the
// stated size or one of the program's errors, never a crash, a hang or an
// allocation the data cannot justify.
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/imageclass.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// An HWL picture of a few bytes may be as large as the view bound allows and
// then rightly needs gigabytes of working storage and seconds to decode; the
// fuzzer keeps to blocks whose HWL pictures are small (the decoder's own
// target covers the rest), so that it runs thousands of blocks a second.
constexpr uint64_t FuzzMaxHwlPixels = uint64_t{1} << 16;


bool HasLargeHwl(const uint8_t *data, size_t size) {
  for (size_t i = 0; i + 12 <= size; ++i)
    if (std::memcmp(data + i, "HWL", 3) == 0 &&
        uint64_t(data[i + 3] | (data[i + 4] << 8)) * (data[i + 5] | (data[i + 6] << 8)) > FuzzMaxHwlPixels)
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (HasLargeHwl(data, size)) return 0;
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
