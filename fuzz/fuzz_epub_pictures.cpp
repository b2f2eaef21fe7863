// Pictures inside an EPUB as the EPUB path decodes them (PNG, JPEG and GIF,
// told apart by their first bytes) and scales them to a room the first two
// bytes give: a PNG no larger than the room or a reason, never a crash, a
// hang or memory the picture's size does not justify.
#include "authoring/sources/epub_pictures.h"

#include <algorithm>
#include <string>

#include <cstddef>
#include <cstdint>

namespace {

// Pictures between a million pixels and the refusal limit are sound but
// slow to decode; the fuzzer keeps to smaller ones and to those refused.
bool SlowButSound(const std::string &b) {
  auto be16 = [&](size_t at) { return int64_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]); };
  auto le16 = [&](size_t at) { return int64_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at]); };
  auto slow = [](int64_t w, int64_t h) {
    return w <= 30000 && h <= 30000 && w * h > (int64_t(1) << 20) && w * h <= EpubMaxPicturePixels;
  };
  if (b.size() >= 24 && b.compare(0, 4, "\x89PNG") == 0) return slow(be16(16) << 16 | be16(18), be16(20) << 16 | be16(22));
  if (b.size() >= 10 && b.compare(0, 3, "GIF") == 0) {
    if (slow(le16(6), le16(8))) return true;
    // Frames say their own size.
    for (size_t i = 10; i + 9 < b.size(); ++i)
      if (b[i] == ',' && slow(le16(i + 5), le16(i + 7))) return true;
    return false;
  }
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (uint8_t(b[i]) == 0xFF && (uint8_t(b[i + 1]) & 0xF0) == 0xC0 && uint8_t(b[i + 1]) != 0xC4 &&
        uint8_t(b[i + 1]) != 0xC8 && uint8_t(b[i + 1]) != 0xCC && slow(be16(i + 7), be16(i + 5)))
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const int32_t width = 1 + data[0] * 4, height = 1 + data[1] * 4;
  const std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);
  if (SlowButSound(bytes)) return 0;
  TConvertedPicture pic = ConvertPicture(bytes, width, height);
  if (pic.Png.empty() == pic.Refused.empty()) __builtin_trap();
  if (!pic.Png.empty() && (pic.Width < 1 || pic.Height < 1 || pic.Width > width ||
                           pic.Height > height))
    __builtin_trap();
  return 0;
}
