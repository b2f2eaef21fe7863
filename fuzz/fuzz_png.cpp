// Any bytes as a PNG picture given to the tool: its header probe, then the
// whole picture in colour and in grey. A picture or an error, never a crash;
// the probe and the decoder agree on the size.
#include "authoring/pictures/pngio.h"
#include "base/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  TPngHeader header;
  try {
    header = ReadPngHeaderFromMemory(bytes);
  } catch (const EQuorlin &) {
    return 0;
  }
  // Larger pictures reach no other code, and their buffers would fill the
  // sanitizer's quarantine.
  if (int64_t(header.Width) * header.Height > 1024 * 1024) return 0;
  for (bool grey : {false, true}) {
    try {
      TPngImage image = ReadPngFromMemory(bytes, grey);
      if (image.Width != header.Width || image.Height != header.Height) __builtin_trap();
      const size_t count = size_t(image.Width) * image.Height;
      if ((grey ? image.Grey.size() : image.Pixels.size()) != count) __builtin_trap();
      if (!image.Alpha.empty() && image.Alpha.size() != count) __builtin_trap();
    } catch (const EQuorlin &) {
    }
  }
  return 0;
}
