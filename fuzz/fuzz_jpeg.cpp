// Any byte string as a JPEG picture for the book builder: a picture of the
// size its header gives (turned as its Exif data says) or an error, never a
// crash or a hang.
#include "authoring/pictures/jpegio.h"
#include "base/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  try {
    TJpegImage img = ReadJpegFromMemory(bytes, 4000000);
    if (img.Pixels.size() != static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height)) __builtin_trap();
  } catch (const EQuorlin &) {
  }
  return 0;
}
