// Pictures as publishers have them: JPEG besides PNG, pictures larger than
// their place scaled down (HWL sides rounded to its blocks, the rounding
// said), and a tall picture in a line centred on its text.
#include "built_book.h"
#include "render/imageclass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace testsupport;
using namespace builtbook;

namespace {

struct TPictureBook {
  TempDir Src, Out;
  int Exit = -1;
  std::string Err;
  std::unique_ptr<TOpenBook> Book;
  TPictureBook(const std::string &settings, const std::string &markdown, const std::vector<std::string> &files) {
    WriteText(Src.File("book.txt"), "title = P\n" + settings);
    WriteText(Src.File("t.md"), markdown);
    for (auto &f : files) std::filesystem::copy_file(DataDir() + "/books/" + f, Src.File(f));
    std::string out;
    Exit = Build(Src.Path(), Out.File("b.bin"), &out, &Err);
    if (Exit == 0) Book = std::make_unique<TOpenBook>(Out.File("b.bin"));
  }
  // The first picture item of the text pages, with its line.
  TViewItem *FirstPicture(TLine **line = nullptr) {
    for (int32_t p = 1; p < Book->Book.PageCount(); ++p)
      for (auto &l : Book->Page(p).Lines)
        for (auto &it : l->Items)
          if (StyleKind(it->Style) == skImage && ImageAt(it->Code).PictureHeight() > 1) {
            if (line) *line = l.get();
            return it.get();
          }
    return nullptr;
  }
};

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// The test picture: a white band over the top quarter, red on the left, blue
// on the right; read from JPEG in colour or in the CMYK of print work.
TEST(BuildPictures, JpegPicturesScaledToTheColumn) {
  for (const char *file : {"photo.jpg", "photo-cmyk.jpg"}) {
    SCOPED_TRACE(file);
    TPictureBook b("picture_form = plain\n", std::string("![p](") + file + ")\n", {file});
    ASSERT_EQ(b.Exit, 0) << b.Err;
    // 640 x 400 into a column of 372: 372 x 233, and the warning says so.
    EXPECT_NE(b.Err.find("t.md:1: warning: picture " + std::string(file) +
                         " is 640 x 400 pixels, larger than the text column (372 x 475): scaled to 372 x 233"),
              std::string::npos)
        << b.Err;
    TViewItem *pic = b.FirstPicture();
    ASSERT_NE(pic, nullptr);
    TImageItem &img = ImageAt(pic->Code);
    ASSERT_EQ(img.PictureWidth(), 372);
    ASSERT_EQ(img.PictureHeight(), 233);
    uint32_t top = img.Picture->PixelAt(186, 20), left = img.Picture->PixelAt(60, 150),
             right = img.Picture->PixelAt(310, 150);
    EXPECT_GT(Channel(top, 16), 230u);
    EXPECT_GT(Channel(top, 0), 230u);
    EXPECT_GT(Channel(left, 16), 180u);
    EXPECT_LT(Channel(left, 0), 80u);
    EXPECT_GT(Channel(right, 0), 180u);
    EXPECT_LT(Channel(right, 16), 80u);
    // The averaging filter mixes the two halves only at their border.
    uint32_t edge = img.Picture->PixelAt(186, 150);
    EXPECT_GT(Channel(edge, 16), 50u);
    EXPECT_GT(Channel(edge, 0), 50u);
  }
}

// A camera turned a quarter clockwise says so in the Exif data: the picture
// stands upright in the book, its white band (the top as stored) on the right.
TEST(BuildPictures, JpegTurnedAsItsExifSays) {
  TPictureBook b("picture_form = plain\n", "![p](photo-turned.jpg)\n", {"photo-turned.jpg"});
  ASSERT_EQ(b.Exit, 0) << b.Err;
  EXPECT_NE(b.Err.find("is 400 x 640 pixels, larger than the text column (372 x 475): scaled to 297 x 475"),
            std::string::npos)
      << b.Err;
  TViewItem *pic = b.FirstPicture();
  ASSERT_NE(pic, nullptr);
  TImageItem &img = ImageAt(pic->Code);
  ASSERT_EQ(img.PictureWidth(), 297);
  ASSERT_EQ(img.PictureHeight(), 475);
  uint32_t band = img.Picture->PixelAt(280, 237), top = img.Picture->PixelAt(100, 60),
           bottom = img.Picture->PixelAt(100, 420);
  EXPECT_GT(Channel(band, 16), 230u);
  EXPECT_GT(Channel(band, 0), 230u);
  // Red (the stored left) now at the top, blue at the bottom.
  EXPECT_GT(Channel(top, 16), 180u);
  EXPECT_LT(Channel(top, 0), 80u);
  EXPECT_GT(Channel(bottom, 0), 180u);
  EXPECT_LT(Channel(bottom, 16), 80u);
}

TEST(BuildPictures, HwlSidesRoundedToItsBlocks) {
  TPictureBook b("picture_form = hwl\n", "![p](photo.jpg)\n", {"photo.jpg"});
  ASSERT_EQ(b.Exit, 0) << b.Err;
  EXPECT_NE(b.Err.find("scaled to 368 x 224 (372 x 233 with its sides rounded down to multiples of 16 for the HWL "
                       "coding, which works in blocks of 16 pixels)"),
            std::string::npos)
      << b.Err;
  TViewItem *pic = b.FirstPicture();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(ImageAt(pic->Code).PictureWidth(), 368);
  EXPECT_EQ(ImageAt(pic->Code).PictureHeight(), 224);
}

TEST(BuildPictures, LargePicturesScaledToTheirPlaceNotRefused) {
  struct TCase {
    const char *Name;
    std::string Markdown;
    const char *File;
    int32_t Width, Height;
    const char *Warning;
  } cases[] = {
      {"tall", "Text.\n\n![p](tall.png)\n", "tall.png", 32, 475,
       "picture tall.png is 40 x 600 pixels, larger than the text column (372 x 475): scaled to 32 x 475"},
      {"wide", "Text.\n\n![p](wide.png)\n", "wide.png", 372, 19,
       "picture wide.png is 400 x 20 pixels, larger than the text column (372 x 475): scaled to 372 x 19"},
      {"in a list item", "- ![p](wide.png)\n", "wide.png", 350, 18,
       "picture wide.png is 400 x 20 pixels, larger than its place in the column (350 x 475): scaled to 350 x 18"},
      {"in a quotation", "> ![p](wide.png)\n", "wide.png", 324, 16,
       "picture wide.png is 400 x 20 pixels, larger than its place in the column (324 x 475): scaled to 324 x 16"},
      {"in a table", "| a | b |\n|---|---|\n| ![p](wide.png) | x |\n", "wide.png", 180, 9,
       "picture wide.png is 400 x 20 pixels, larger than its place in the column (180 x 475): scaled to 180 x 9"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TPictureBook b("picture_form = plain\n", c.Markdown, {c.File});
    ASSERT_EQ(b.Exit, 0) << b.Err;
    EXPECT_NE(b.Err.find(c.Warning), std::string::npos) << b.Err;
    TViewItem *pic = b.FirstPicture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(ImageAt(pic->Code).PictureWidth(), c.Width);
    EXPECT_EQ(ImageAt(pic->Code).PictureHeight(), c.Height);
    ExpectEveryLineFits(*b.Book);
  }
}

// A 48-pixel picture in running text: centred on the text, it adds about as
// much room above the line as below, never two lines' worth above it.
TEST(BuildPictures, InlinePictureOpensNoGapOfTwoLines) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "word ";
  TPictureBook b("", words + "an icon ![i](icon48.png) in the text " + words + "\n", {"icon48.png"});
  ASSERT_EQ(b.Exit, 0) << b.Err;
  TLine *line = nullptr;
  TViewItem *pic = b.FirstPicture(&line);
  ASSERT_NE(pic, nullptr);
  TImageItem &img = ImageAt(pic->Code);
  ASSERT_EQ(img.PictureHeight(), 48);
  // The text of the line: ascent and descent of its first character.
  int32_t textAscent = StyleAt(line->Items.front()->Style).MeasuredAscent();
  int32_t above = img.ImageAscent - textAscent;
  int32_t below = (48 - img.ImageAscent) - StyleAt(line->Items.front()->Style).MeasuredDescent();
  EXPECT_LE(std::abs(above - below), 2) << above << " above, " << below << " below";
  EXPECT_LT(above, 19) << "the pitch of a line of 11-point text is 19 pixels";
  EXPECT_EQ(line->Ascent, img.ImageAscent);
  ExpectEveryLineFits(*b.Book);
}

} // namespace
