// Printing from the reader window into a PDF file (the print dialog's
// unattended form): which sheets go out, their size, where the picture
// lies on them, and the reader's state afterwards.
#include "reader_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace readertest;

using TEnv = testsupport::TScopedEnv;

struct TPdf {
  int Pages = 0;
  std::vector<std::pair<double, double>> Sizes; // points, per page
};

TPdf ReadPdfInfo(const std::string &path) {
  TPdf pdf;
  std::string out;
  if (testsupport::RunCommand("pdfinfo '" + path + "'", &out) != 0) return pdf;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Pages:", 0) == 0) pdf.Pages = std::stoi(line.substr(6));
  if (pdf.Pages == 0) return pdf;
  out.clear();
  testsupport::RunCommand("pdfinfo -f 1 -l " + std::to_string(pdf.Pages) + " '" + path + "'", &out);
  std::istringstream sized(out);
  for (std::string line; std::getline(sized, line);) {
    int n = 0;
    double w = 0, h = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &w, &h) == 3) pdf.Sizes.push_back({w, h});
  }
  return pdf;
}

// The sheet's picture as the PDF holds it (one image per sheet, one
// printer pixel each), taken out losslessly.
struct TRaster {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  bool White(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
    return Rgb[i] == 255 && Rgb[i + 1] == 255 && Rgb[i + 2] == 255;
  }
};

TRaster RasterOf(const std::string &pdf, int page, const std::string &dir) {
  TRaster r;
  const std::string base = dir + "/sheet";
  if (testsupport::RunCommand("pdfimages -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                              "' '" + base + "'") != 0)
    return r;
  std::ifstream in(base + "-000.ppm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> r.Width >> r.Height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return TRaster{};
  r.Rgb.resize(static_cast<size_t>(r.Width) * r.Height * 3);
  in.read(reinterpret_cast<char *>(r.Rgb.data()), static_cast<std::streamsize>(r.Rgb.size()));
  return r;
}

// The last row and column holding anything but white.
POINT PictureExtent(const TRaster &r) {
  POINT p{-1, -1};
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x)
      if (!r.White(x, y)) {
        p.x = std::max<LONG>(p.x, x);
        p.y = std::max<LONG>(p.y, y);
      }
  return p;
}

// The first row and column holding anything but white.
POINT PictureStart(const TRaster &r) {
  POINT p{r.Width, r.Height};
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x)
      if (!r.White(x, y)) {
        p.x = std::min<LONG>(p.x, x);
        p.y = std::min<LONG>(p.y, y);
      }
  return p;
}

class ReaderPrint : public ReaderFixture {
protected:
  bool HaveTools() { return testsupport::RunCommand("command -v pdfinfo && command -v pdfimages") == 0; }
  void SetUp() override {
    ReaderFixture::SetUp();
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils missing";
    Pdf = Home.File("out.pdf");
  }
  // Prints with the print button, answering the closing message.
  // scale: the screen's, for where the button is.
  TPdf PrintWith(const std::string &range, const std::string &page = "", double scale = 1) {
    TEnv pdf("QUORLIN_PRINT_TO_PDF", Pdf);
    TEnv r("QUORLIN_PRINT_RANGE", range);
    TEnv p("QUORLIN_PRINT_PAGE", page);
    AnswerBoxes();
    Boxes.clear();
    std::remove(Pdf.c_str());
    const int x = int(10 * scale), y = int(60 * scale);
    Press(x, y);
    Release(x, y);
    hl::SetIdleHook(nullptr);
    return ReadPdfInfo(Pdf);
  }
  std::string Pdf;
};

TEST_F(ReaderPrint, EveryPageOfASinglePageBook) {
  TBookOptions o;
  o.TwoPage = false;
  o.ViewWidth = 432;
  o.Pages = 6;
  SavePage("2");
  TQuorlin &r = Open(o);
  ASSERT_EQ(HotSubAt(10, 60), 2) << "the print button";
  const TPdf pdf = PrintWith("");
  EXPECT_EQ(pdf.Pages, 6);
  ASSERT_EQ(pdf.Sizes.size(), 6u);
  for (const auto &s : pdf.Sizes) {
    EXPECT_NEAR(s.first, 595.5, 0.6); // A4 at 96 dpi, the default sheet
    EXPECT_NEAR(s.second, 842.25, 0.6);
  }
  EXPECT_EQ(r.Book->Current, 2) << "back where printing started";
  // Printed to a file: the message says where it went.
  EXPECT_EQ(Boxes, std::vector<std::string>{"The book was printed to the file:\r\n" + TargetLines(Pdf)});
}

TEST_F(ReaderPrint, SheetsOfTwoPageRanges) {
  SavePage("9");
  TQuorlin &r = Open();
  struct TCase {
    const char *Range;
    int Sheets;
  } cases[] = {
      {"3-6", 2},  // ends on the right page of 5-6: that pair once
      {"4-6", 2},  // starts on the right page of 3-4: the whole pair
      {"3-3", 1},  // the left page alone prints its pair
      {"0-2", 2},  // the cover alone, then 1-2
      {"19-19", 1},
      {"", 11},    // all: the cover, nine pairs, the last page
  };
  for (const TCase &c : cases) {
    const TPdf pdf = PrintWith(c.Range);
    EXPECT_EQ(pdf.Pages, c.Sheets) << "range '" << c.Range << "'";
    EXPECT_EQ(r.Book->Current, 9);
    EXPECT_EQ(r.WindowWidth, 864);
    EXPECT_EQ(Boxes.size(), 1u);
  }
}

TEST_F(ReaderPrint, PictureFillsTheLimitingSideCentredAtThePrintersResolution) {
  struct TCase {
    bool TwoPage;
    int32_t ViewWidth;
    const char *Sheet;
    const char *Range;
    int Width, Height; // of the printed picture
    int Dpi;
    bool Turned; // the sheet goes out the other way round
  } cases[] = {
      // A spread wider than tall turns a portrait sheet: 660 x 480, the width limits.
      {true, 864, "480x660", "1-2", 660, 420, 96, true},
      {true, 864, "660x480", "1-2", 660, 420, 96, false},
      {false, 864, "480x660", "1-1", 660, 420, 96, true}, // a single page wider than tall too
      {false, 432, "660x480", "0-0", 377, 480, 96, false}, // a tall page keeps the sheet as chosen
      {true, 864, "480x660", "0-0", 330, 420, 96, true},   // a page alone in a two-page book: half the width
      // A4 at 150 dpi turned: the rule's 1754 x 1117 drawn 1754 / 864 times the size.
      {true, 864, "1240x1754@150", "1-2", 1754, 1117, 150, true},
      {false, 432, "2480x3508@300", "1-1", 2480, 3157, 300, false}, // A4 at 300 dpi
  };
  for (const TCase &c : cases) {
    TBookOptions o;
    o.TwoPage = c.TwoPage;
    o.ViewWidth = c.ViewWidth;
    Open(o);
    const TPdf pdf = PrintWith(c.Range, c.Sheet);
    ASSERT_EQ(pdf.Pages, 1) << c.Sheet;
    int w = 0, h = 0;
    std::sscanf(c.Sheet, "%dx%d", &w, &h);
    if (c.Turned) std::swap(w, h);
    EXPECT_NEAR(pdf.Sizes[0].first, w * 72.0 / c.Dpi, 0.01);
    EXPECT_NEAR(pdf.Sizes[0].second, h * 72.0 / c.Dpi, 0.01);
    // The sheet's one picture: its size and resolution as pdfimages lists them.
    std::string list;
    testsupport::RunCommand("pdfimages -list '" + Pdf + "'", &list);
    std::istringstream rows(list);
    std::string row;
    for (int i = 0; i < 3; i++) std::getline(rows, row);
    std::istringstream fields(row);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    ASSERT_GE(f.size(), 14u) << list;
    EXPECT_EQ(f[3] + "x" + f[4], std::to_string(w) + "x" + std::to_string(h)) << list;
    EXPECT_EQ(f[12] + " " + f[13], std::to_string(c.Dpi) + " " + std::to_string(c.Dpi)) << list;
    const TRaster sheet = RasterOf(Pdf, 1, Home.Path());
    ASSERT_EQ(sheet.Width, w);
    // The window's black border marks the picture's first and last rows and columns.
    const POINT start = PictureStart(sheet), extent = PictureExtent(sheet);
    EXPECT_EQ(extent.x - start.x + 1, c.Width) << c.Sheet << " " << c.Range;
    EXPECT_EQ(extent.y - start.y + 1, c.Height) << c.Sheet << " " << c.Range;
    EXPECT_EQ(start.x, (w - c.Width) / 2) << "centred across";
    EXPECT_EQ(start.y, (h - c.Height) / 2) << "centred down";
    Reader.reset();
  }
}

// Printers cannot print to the paper's edges, and their margins are seldom
// even: the picture is centred on the paper, not on what is left of it, on
// A4 and Letter, a tall page on a portrait sheet and a wide spread on the
// sheet turned to landscape.
TEST_F(ReaderPrint, ThePictureIsCentredOnThePaperWhateverTheMargins) {
  struct TCase {
    const char *Name;
    int PaperW, PaperH, Left, Top, Right, Bottom; // device pixels at 96 dpi, portrait
    bool Spread;
  } cases[] = {
      {"A4, a page", 794, 1123, 24, 18, 13, 47, false},   {"A4, a spread", 794, 1123, 24, 18, 13, 47, true},
      {"Letter, a page", 816, 1056, 18, 12, 30, 36, false}, {"Letter, a spread", 816, 1056, 18, 12, 30, 36, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TBookOptions o;
    o.TwoPage = c.Spread;
    o.ViewWidth = c.Spread ? 864 : 300; // a narrow page leaves room across, a spread down
    Open(o);
    const std::string sheet = std::to_string(c.PaperW) + "x" + std::to_string(c.PaperH) + ":" + std::to_string(c.Left) +
                              "," + std::to_string(c.Top) + "," + std::to_string(c.Right) + "," + std::to_string(c.Bottom);
    const TPdf pdf = PrintWith(c.Spread ? "1-2" : "1-1", sheet);
    ASSERT_EQ(pdf.Pages, 1);
    // A spread wider than tall turns the sheet: its sides and margins turn with it.
    int paperW = c.PaperW, paperH = c.PaperH, left = c.Left, top = c.Top, right = c.Right, bottom = c.Bottom;
    if (c.Spread) {
      std::swap(paperW, paperH);
      std::swap(left, top);
      std::swap(right, bottom);
    }
    EXPECT_NEAR(pdf.Sizes[0].first, paperW * 0.75, 0.01);
    EXPECT_NEAR(pdf.Sizes[0].second, paperH * 0.75, 0.01);
    const int printW = paperW - left - right, printH = paperH - top - bottom;
    const SIZE picture = PrintedSize(o.ViewWidth, 550, printW, printH);
    const TRaster raster = RasterOf(Pdf, 1, Home.Path());
    ASSERT_EQ(raster.Width, printW);
    ASSERT_EQ(raster.Height, printH);
    const POINT start = PictureStart(raster), extent = PictureExtent(raster);
    const int w = extent.x - start.x + 1, h = extent.y - start.y + 1;
    EXPECT_NEAR(w, picture.cx, 1);
    EXPECT_NEAR(h, picture.cy, 1);
    // On the paper: as much white on the left as on the right, and above as
    // below, where the picture leaves room on that side.
    const int onPaperX = left + start.x, onPaperY = top + start.y;
    if (w < printW - 1) EXPECT_LE(std::abs(onPaperX - (paperW - onPaperX - w)), 1) << "across the paper";
    else EXPECT_LE(start.x, 1);
    if (h < printH - 1) EXPECT_LE(std::abs(onPaperY - (paperH - onPaperY - h)), 1) << "down the paper";
    else EXPECT_LE(start.y, 1);
    EXPECT_TRUE(w < printW - 1 || h < printH - 1) << "a case with room on one side";
    Reader.reset();
  }
}

TEST_F(ReaderPrint, TheScreensScaleLeavesTheSheetAsItIs) {
  std::vector<TRaster> sheets;
  for (const char *scale : {"", "2", "1.5"}) {
    TEnv env("QUORLIN_SCALE", scale);
    SavePage("3");
    TQuorlin &r = Open();
    ASSERT_EQ(r.Width(), std::lround(864 * (*scale ? std::atof(scale) : 1.0))) << scale;
    const TPdf pdf = PrintWith("3-4", "660x480", r.Scale);
    ASSERT_EQ(pdf.Pages, 1) << scale;
    sheets.push_back(RasterOf(Pdf, 1, Home.Path()));
    ASSERT_GT(sheets.back().Width, 0) << scale;
    EXPECT_EQ(r.Book->Current, 3);
    EXPECT_EQ(r.Width(), std::lround(864 * (*scale ? std::atof(scale) : 1.0))) << "the window as it was";
    Reader.reset();
  }
  for (size_t i = 1; i < sheets.size(); ++i) {
    int differ = 0, first = -1;
    for (size_t k = 0; k < sheets[0].Rgb.size() && k < sheets[i].Rgb.size(); ++k)
      if (sheets[i].Rgb[k] != sheets[0].Rgb[k]) differ++, first = first < 0 ? int(k / 3) : first;
    EXPECT_EQ(differ, 0) << "sheet " << i << " from pixel (" << first % 660 << ", " << first / 660 << ")";
  }
}

TEST_F(ReaderPrint, MovesWhilePrintingTurnAsAnyOtherAndTheWindowShowsThePageAgain) {
  TBookOptions o;
  o.Animation = "True";
  SavePage("5");
  TQuorlin &r = Open(o);
  const hl::Pixels before = hl::WindowPixels(r.Handle);
  const DWORD start = hl::Now();
  const TPdf pdf = PrintWith("1-10");
  EXPECT_EQ(pdf.Pages, 5);
  // Every move between spreads turns for the description's 400 ms: 5 to 1,
  // then 3, 5, 7, 9 and 11 (the step after the last sheet), and back to 5.
  EXPECT_EQ(hl::Now() - start, 7 * 400u);
  EXPECT_EQ(r.Book->Current, 5);
  const hl::Pixels after = hl::WindowPixels(r.Handle);
  ASSERT_EQ(after.Width, before.Width);
  int differ = 0;
  for (int y = 60; y < 480; ++y)
    for (int x = 120; x < 800; ++x) differ += after.At(x, y) != before.At(x, y);
  EXPECT_EQ(differ, 0) << "the spread printing started from";
}

TEST_F(ReaderPrint, CancelledDialogPrintsNothingAndSaysNothing) {
  TQuorlin &r = Open();
  // No unattended file and no dialog on the headless display: the dialog fails.
  unsetenv("QUORLIN_PRINT_TO_PDF");
  AnswerBoxes();
  Press(10, 60);
  Release(10, 60);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(r.Book->Current, 0);
  std::ifstream none(Pdf);
  EXPECT_FALSE(none.good());
}

TEST_F(ReaderPrint, NoPrintButtonNoPrinting) {
  TBookOptions o;
  o.PrintButton = 0;
  Open(o);
  const TPdf pdf = PrintWith("");
  EXPECT_EQ(pdf.Pages, 0);
  EXPECT_TRUE(Boxes.empty());
}

} // namespace

namespace {

TEST(PrintedSize, FillsTheLimitingSideKeepingTheProportions) {
  struct TCase {
    int32_t ViewW, ViewH, Horz, Vert;
    LONG W, H;
  } cases[] = {
      {864, 550, 480, 660, 480, 306},   // the width limits: 480 / (864 / 550) = 305.56
      {432, 550, 660, 480, 377, 480},   // the height limits: 480 * 432 / 550 = 377.02
      {864, 550, 4960, 7016, 4960, 3157}, // A4 at 600 dpi
      {864, 550, 864, 550, 864, 550},   // the same size
      {864, 550, 1000, 550, 864, 550},  // room to spare across
      {100, 100, 301, 300, 300, 300},   // square, the height just limits
      {3, 2, 5, 100, 5, 3},             // 5 / 1.5 = 3.33
      {2, 4, 100, 5, 2, 5},             // 5 * 0.5 = 2.5 rounds to even 2
      {2, 4, 100, 7, 4, 7},             // 3.5 rounds to even 4
  };
  for (const TCase &c : cases) {
    const SIZE s = PrintedSize(c.ViewW, c.ViewH, c.Horz, c.Vert);
    EXPECT_EQ(s.cx, c.W) << c.ViewW << "x" << c.ViewH << " on " << c.Horz << "x" << c.Vert;
    EXPECT_EQ(s.cy, c.H) << c.ViewW << "x" << c.ViewH << " on " << c.Horz << "x" << c.Vert;
  }
}

} // namespace
