// Any byte string given to the HWL decoder: a result or one of the program's
// errors, never a crash, a hang or a read outside the data.
#include "animation/hwl.h"
#include "bookdata/errors.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<uint8_t> out;
  THwlHeader header;
  try {
    if (DecodeHwl(out, header, bytes, true)) {
      size_t expect = size_t(header.Width) * header.Height * (header.Depth == 24 ? 4 : 1);
      if (out.size() != expect) __builtin_trap();
    }
  } catch (const EQuorlin &) {
  }
  return 0;
}
