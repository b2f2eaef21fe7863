// The builder's pictures from their bytes: PNG or JPEG told apart by their
// first bytes, the size read from the header and refused before decoding
// when too large. A picture of the size it says or a BuildError, never a
// crash, a hang or memory the header alone asks for.
#include "authoring/common/build_common.h"
#include "authoring/typesetting/build_pictures.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int64_t BigEndian32(const std::string &s, size_t at) {
  int64_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  // Sound pictures of more than a million pixels are slow to decode; the
  // fuzzer keeps to smaller ones and to those refused by their header.
  if (size >= 24 && bytes.compare(0, 4, "\x89PNG") == 0) {
    const int64_t w = BigEndian32(bytes, 16), h = BigEndian32(bytes, 20);
    if (w <= MaxPicturePixels && h <= MaxPicturePixels && w * h > (int64_t(1) << 20) && w * h <= MaxPicturePixels) return 0;
  }
  for (size_t i = 2; i + 9 < size; ++i)
    if (data[i] == 0xFF && (data[i + 1] & 0xF0) == 0xC0 && data[i + 1] != 0xC4 && data[i + 1] != 0xC8 &&
        data[i + 1] != 0xCC && int64_t(data[i + 5] << 8 | data[i + 6]) * (data[i + 7] << 8 | data[i + 8]) > (1 << 20))
      return 0;
  try {
    TRgbPicture pic = DecodePicture(bytes, "p.png", 1);
    if (pic.Width <= 0 || pic.Height <= 0 || pic.Pixels.size() != size_t(pic.Width) * size_t(pic.Height)) __builtin_trap();
    if (!pic.Alpha.empty() && pic.Alpha.size() != pic.Pixels.size()) __builtin_trap();
  } catch (const BuildError &) {
  }
  return 0;
}
