// The budget of a book's pictures together: a few hundred bytes of bzip2
// can declare gigabytes of pixels, so the table refuses the picture that
// would take it past the budget, before decoding it.
#include "authoring/output/bookwriter.h"
#include "base/bzblock.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/imageclass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// A stored image record (ascent, flag, plain picture) of a width x height
// picture of black pixels, packed as a writer would.
std::string PlainRecord(uint32_t width, uint32_t height) {
  const std::string packed = PackBlock(std::string(size_t(width) * height * 4, '\0'));
  return U32(0) + std::string(1, '\0') + U32(static_cast<uint32_t>(packed.size())) + U32(width) + U32(height) + packed;
}

// A record whose header alone is sound: the bytes after it would not decode.
std::string HeaderOnlyRecord(bool hwl, uint32_t width, uint32_t height, uint8_t depth = 24) {
  std::string picture;
  if (hwl) {
    picture = "HWL" + std::string(reinterpret_cast<const char *>(&width), 2) +
              std::string(reinterpret_cast<const char *>(&height), 2) + std::string(1, char(depth)) +
              std::string(40, '\x55');
    return U32(0) + std::string(1, '\0') + U32(static_cast<uint32_t>(picture.size())) + picture;
  }
  return U32(0) + std::string(1, '\0') + U32(40) + U32(width) + U32(height) + std::string(40, '\x55');
}

class PictureBudget : public ::testing::Test {
protected:
  void SetUp() override { ClearImages(); }
  void TearDown() override { ClearImages(); }
};

TEST_F(PictureBudget, PicturesFillTheBudgetAndTheNextOneIsRefused) {
  // Three pictures of 8192 x 8192 from a few hundred bytes each: two take
  // the whole budget, the third is refused with the budget named.
  const std::string big = PlainRecord(8192, 8192);
  ASSERT_LT(big.size(), 2000u);
  TMemFile block(U32(3) + big + big + big);
  try {
    LoadImages(block);
    FAIL() << "the third picture was loaded";
  } catch (const ERangeError &e) {
    EXPECT_NE(std::string(e.what()).find("budget of 512 MiB"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("picture 2 of 8192 x 8192"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ImageCount(), 2);
  EXPECT_EQ(ImageTableBytes(), BookPictureBudget);
  // A cleared table has the whole budget again.
  ClearImages();
  EXPECT_EQ(ImageTableBytes(), 0);
  TMemFile again(U32(1) + big);
  EXPECT_NO_THROW(LoadImages(again));
}

TEST_F(PictureBudget, RefusedFromTheHeaderBeforeDecoding) {
  AddImage(std::make_unique<TXif>(1, 1, false), 0);
  ASSERT_EQ(ImageTableBytes(), 4);
  // Each record would fail to decode; the budget refuses it first.
  for (const std::string &record : {HeaderOnlyRecord(true, 16384, 8192), HeaderOnlyRecord(true, 65535, 65535, 8),
                                    HeaderOnlyRecord(false, 16384, 8192), HeaderOnlyRecord(false, 0x7FFFFFFF, 2)}) {
    TMemFile stream(record);
    try {
      AddImageFrom(stream);
      FAIL() << "loaded";
    } catch (const ERangeError &e) {
      EXPECT_NE(std::string(e.what()).find("budget"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ImageCount(), 1);
  // Headers that declare no pixels, or sides no picture can have, are left
  // to the decoder and its own errors.
  for (const std::string &record : {HeaderOnlyRecord(true, 16384, 8192, 16), HeaderOnlyRecord(false, 0x80000000u, 2)}) {
    TMemFile stream(record);
    try {
      AddImageFrom(stream);
      FAIL() << "loaded";
    } catch (const EQuorlin &e) {
      EXPECT_EQ(std::string(e.what()).find("budget"), std::string::npos) << e.what();
    }
  }
}

} // namespace
