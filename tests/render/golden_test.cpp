// Golden renders: small books loaded from their containers and rendered as
// the reader window would, compared pixel by pixel with stored pictures.
// scripts/refresh-golden.sh rewrites the stored pictures on purpose.
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "golden_books.h"
#include "render/drawing.h"
#include "render/pageimage.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string GoldenDir() { return testsupport::DataDir() + "/golden"; }

// Unset, empty and "0" mean off; other values, even "false", turn refreshing on.
bool Refreshing() {
  const char *v = std::getenv("QUORLIN_REFRESH_GOLDEN");
  return v && *v && std::string(v) != "0";
}

// Binary PPM: "P6", width, height, 255, then RGB bytes, top row first.
std::string EncodePpm(const TXif &view) {
  std::string out = "P6\n" + std::to_string(view.Width) + " " + std::to_string(view.Height) + "\n255\n";
  for (int32_t y = 0; y < view.Height; y++)
    for (int32_t x = 0; x < view.Width; x++) {
      // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0x00C04020 is
      // written as the bytes C0 40 20. The top byte is dropped.
      uint32_t p = view.PixelAt(x, y);
      out.push_back(static_cast<char>((p >> 16) & 0xFF));
      out.push_back(static_cast<char>((p >> 8) & 0xFF));
      out.push_back(static_cast<char>(p & 0xFF));
    }
  return out;
}

// A file that cannot be opened gives the same empty string as an empty one; the golden test takes
// both as a missing picture.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from this function only: the failure is recorded, but the calling test
  // runs on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Where two same-sized PPMs first differ, and how many pixels do.
std::string Difference(const std::string &want, const std::string &got, int width) {
  if (want.size() != got.size()) return "sizes differ";
  // Derives the header length by taking the whole rows off the size. For 260 x 300 the file has
  // 234015 bytes: 234015 / 3 / 260 gives 300 rows of 780 bytes, which leaves 15. This holds while
  // the header is shorter than one row.
  size_t header = want.size() - size_t(width) * (want.size() / 3 / width) * 3;
  int count = 0, firstX = -1, firstY = -1;
  for (size_t i = header; i + 2 < want.size(); i += 3)
    if (want.compare(i, 3, got, i, 3) != 0) {
      if (count++ == 0) {
        // Rows follow each other without padding, so with a width of 260 pixel 530 is at (10, 2).
        size_t pixel = (i - header) / 3;
        firstX = int(pixel % width);
        firstY = int(pixel / width);
      }
    }
  return std::to_string(count) + " pixels differ, first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
}

class GoldenTest : public ::testing::TestWithParam<int> {
protected:
  // Runs even when an ASSERT has ended the test body, so the process-wide tables do not carry one
  // book's styles and pictures into the next test.
  void TearDown() override {
    ResetStyles();
    ClearImages();
  }
};

TEST_P(GoldenTest, ViewsMatchTheStoredPictures) {
  // Builds both books whichever index is asked for, so the shared tables hold the spread book's
  // styles and pictures at this point.
  goldenbooks::TGoldenBook golden = goldenbooks::AllBooks()[static_cast<size_t>(GetParam())];
  std::string container = WriteBook(golden.Content);
  if (Refreshing()) WriteAll(GoldenDir() + "/" + golden.Name + ".bin", container);
  TBook book;
  LoadBookFrom(book, std::make_unique<TMemFile>(container));
  std::unique_ptr<TPageImage> image;
  for (int32_t view : golden.Views) {
    book.GoTo(view);
    ASSERT_EQ(book.Current, view) << "golden views are view starts";
    int32_t width = ViewWidthFor(book, view);
    if (!image || image->WindowWidth != width) {
      // Destroys the old image before the new one is built; plain assignment would have both alive
      // for a moment.
      image.reset();
      image = std::make_unique<TPageImage>(book, width);
    }
    image->Render();
    char name[64];
    std::snprintf(name, sizeof name, "%s-page-%04d.ppm", golden.Name.c_str(), view);
    std::string path = GoldenDir() + "/" + name;
    std::string got = EncodePpm(image->Surface->View);
    // While refreshing, nothing is compared: the render just made becomes the stored picture.
    if (Refreshing()) {
      WriteAll(path, got);
      continue;
    }
    std::string want = ReadAll(path);
    ASSERT_FALSE(want.empty()) << path << " is missing; run scripts/refresh-golden.sh";
    // Comparing to a bool keeps a mismatch from printing two whole pictures. As an EXPECT it also
    // lets the remaining views be checked.
    EXPECT_TRUE(want == got) << name << ": " << Difference(want, got, image->Surface->SurfaceWidth())
                             << " (scripts/refresh-golden.sh rewrites the pictures when the change is meant)";
  }
}

// The values index both AllBooks and GoldenBookName, so a new book needs its entry in all three
// places, in the same order.
INSTANTIATE_TEST_SUITE_P(Books, GoldenTest, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int> &info) {
  return goldenbooks::GoldenBookName(static_cast<size_t>(info.param));
});

// The golden books exercise what they are meant to: a sanity check that a
// refresh cannot quietly store empty pages.
TEST(GoldenBooksTest, PagesHoldTheirLines) {
  for (auto &golden : goldenbooks::AllBooks()) {
    TBook book;
    LoadBookFrom(book, std::make_unique<TMemFile>(WriteBook(golden.Content)));
    int lines = 0;
    for (int32_t i = 0; i < book.PageCount(); i++) lines += static_cast<int>(book.PageAt(i).Lines.size());
    EXPECT_GT(lines, 10) << golden.Name;
  }
  ResetStyles();
  ClearImages();
}

TEST(GoldenBooksTest, APageThatFailsToUnpackStaysMarkedLoaded) {
  std::string container = WriteBook(goldenbooks::SingleBook().Content);
  TBook probe;
  LoadBookFrom(probe, std::make_unique<TMemFile>(container));
  // The offset is known only after a load, so an intact copy is loaded first to find where page 1
  // lies.
  const uint32_t offset = probe.Pages[1]->Offset;
  // Inside the page's bzip2 stream: flag byte, payload length, then the block.
  for (uint32_t i = offset + 20; i < offset + 40; i++) container[i] = static_cast<char>(container[i] ^ 0x5A);
  TBook book;
  // Loading succeeds despite the damage, because a page is unpacked only when PageAt asks for it.
  LoadBookFrom(book, std::make_unique<TMemFile>(container));
  EXPECT_THROW(book.PageAt(1), EQuorlin);
  EXPECT_EQ(book.Pages[1]->Unloaded, 0);
  EXPECT_TRUE(book.Pages[1]->Lines.empty());
  EXPECT_NO_THROW(book.PageAt(2)) << "other pages still load";
  EXPECT_FALSE(book.Pages[2]->Lines.empty());
  // A plain TEST has no fixture to tidy up after it, so the shared tables are reset by hand.
  ResetStyles();
  ClearImages();
}

} // namespace
