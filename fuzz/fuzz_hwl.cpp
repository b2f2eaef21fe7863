// Any byte string given to the HWL decoder: a result or one of the program's
// errors, never a crash, a hang or a read outside the data.
#include "animation/hwl.h"
#include "base/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture within the coefficient cap may rightly need gigabytes of working
// storage and seconds to decode; the fuzzer keeps to pictures of up to 64 K
// pixels, which reach every step and kernel (even and odd sides, strips,
// all levels) thousands of times a second. Larger headers still go through
// the header check, which is where they are refused.
constexpr uint64_t FuzzMaxCoefficients = uint64_t{1} << 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<uint8_t> out;
  THwlHeader header;
  try {
    if (size >= sizeof header) {
      std::memcpy(&header, data, sizeof header);
      if (CheckHwlHeader(header) != 0 && uint64_t{header.Width} * header.Height > FuzzMaxCoefficients) return 0;
    }
    if (DecodeHwl(out, header, bytes, true)) {
      size_t expect = size_t(header.Width) * header.Height * (header.Depth == 24 ? 4 : 1);
      if (out.size() != expect) __builtin_trap();
    }
  } catch (const EQuorlin &) {
  }
  return 0;
}
