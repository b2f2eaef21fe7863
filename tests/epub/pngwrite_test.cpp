// The PNG files of renders (the tool's own encoder; its code is compiled
// into this suite with the EPUB sources): every pixel comes back as it was,
// whatever the size, the filters chosen and the number of parts, and the
// bytes do not depend on how many cores wrote them.
#include "base/parallel.h"
#include "authoring/pictures/pngio.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

namespace {

uint32_t Be32(const std::vector<uint8_t> &b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The filter type of every row, from the file's pixel data inflated.
std::vector<int> FilterTypes(const std::vector<uint8_t> &file, int32_t width, int32_t height) {
  std::string packed;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(file, at);
    if (std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8) == "IDAT")
      packed.append(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + long(length));
    at += 12 + length;
  }
  const size_t rowBytes = size_t(width) * 3 + 1;
  std::vector<uint8_t> raw(rowBytes * size_t(height));
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef *>(packed.data()), uLong(packed.size())), Z_OK);
  EXPECT_EQ(size, raw.size());
  std::vector<int> types;
  for (int32_t y = 0; y < height; y++) types.push_back(raw[size_t(y) * rowBytes]);
  return types;
}

TEST(RenderPng, EveryPixelComesBackWhateverTheSizeAndTheParts) {
  struct TCase {
    int32_t Width, Height;
  } cases[] = {{1, 1}, {5, 3}, {17, 2}, {864, 550}, {300, 1000}, {90000, 3}};
  testsupport::TempDir dir;
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    // Bands of rows where each filter wins (no filter on small values
    // alternating, sub on a slope along the row, up on columns that keep
    // their values, average on a slope up one way and down the other) and
    // noise; the unused top byte set, which the file must not carry.
    std::vector<uint32_t> pixels(size_t(c.Width) * size_t(c.Height));
    uint32_t noise = 12345;
    auto grey = [](uint32_t v) { return (v & 0xFF) * 0x010101u; };
    for (int32_t y = 0; y < c.Height; y++) {
      const uint32_t shift = (uint32_t(y) * 2654435761u) >> 24;
      for (int32_t x = 0; x < c.Width; x++) {
        noise = noise * 1103515245u + 12345u;
        const uint32_t column = (uint32_t(x) * 2246822519u) >> 24;
        uint32_t p;
        switch (y / 8 % 5) {
        case 0: p = (x + y) % 2 ? 0x00050505u : 0x00FBFBFBu; break;
        case 1: p = grey(uint32_t(x) * 3 + shift); break;
        case 2: p = grey(column + uint32_t(y)); break;
        case 3: p = grey(uint32_t(x) * 8 - uint32_t(y) * 8); break;
        default: p = noise >> 8; break;
        }
        pixels[size_t(y) * size_t(c.Width) + size_t(x)] = p | (noise & 0xFF000000u);
      }
    }
    std::vector<const uint32_t *> rows(static_cast<size_t>(c.Height));
    for (int32_t y = 0; y < c.Height; y++) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(c.Width);
    const std::string path = dir.File("out.png"), alone = dir.File("alone.png");
    WritePngPixelRows(path, rows.data(), c.Width, c.Height);
    TPngImage back = ReadPng(path);
    ASSERT_EQ(back.Width, c.Width);
    ASSERT_EQ(back.Height, c.Height);
    EXPECT_TRUE(back.Alpha.empty());
    size_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); i++) wrong += back.Pixels[i] != (pixels[i] & 0x00FFFFFF);
    EXPECT_EQ(wrong, 0u);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    if (c.Height >= 550) {
      std::vector<int> types = FilterTypes(bytes, c.Width, c.Height);
      EXPECT_EQ(std::set<int>(types.begin(), types.end()), (std::set<int>{0, 1, 2, 3}));
    }
    ParallelJobLimit = 1;
    WritePngPixelRows(alone, rows.data(), c.Width, c.Height);
    ParallelJobLimit = 0;
    EXPECT_EQ(testsupport::ReadFileBytes(alone), bytes) << "written on one core";
  }
}

} // namespace
