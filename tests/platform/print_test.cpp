// The Linux print path: printer DCs writing PDF files, the job calls, and
// PrintDlgA driven by QUORLIN_PRINT_TO_PDF / _PAGE / _RANGE.
#include "platform/win32.h"
#include "platform/gtkprint/print_job.h"
#include "platform/freetype/codepage.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::RunCommand;
using testsupport::TempDir;

// stat follows symbolic links, so a link to a missing file counts as not existing. Checks on a
// link itself use lstat instead.
bool Exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Counts every kind of entry, links, FIFOs and folders included, without going into subfolders. A
// folder that cannot be opened also gives 0.
int FilesIn(const std::string &dir) {
  int n = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}

// The tools are joined with &&, so one missing tool is enough to make this false. Tests that read
// the PDF back skip then.
bool HavePoppler() {
  return RunCommand("command -v pdfinfo && command -v pdftoppm && command -v pdfimages", nullptr, nullptr) == 0;
}

// One value of pdfinfo's report ("Pages", "Page size", "Title"), trimmed.
std::string PdfInfo(const std::string &pdf, const std::string &key) {
  std::string out;
  EXPECT_EQ(RunCommand("pdfinfo '" + pdf + "'", &out), 0);
  // The newline and the colon tie the key to a whole label at the start of a line. The report's
  // first line has no newline before it, so it is tried separately at position 0; otherwise the
  // position moves past the newline found. A missing key gives an empty string.
  size_t at = out.find("\n" + key + ":");
  if (at == std::string::npos && out.rfind(key + ":", 0) == 0) at = 0;
  else if (at != std::string::npos) ++at;
  else return {};
  // One more than the key's length steps over the colon. For "Pages:    3" the search for a
  // non-blank starts at 6, and the value runs to the end of the line: "3".
  at = out.find_first_not_of(' ', at + key.size() + 1);
  return out.substr(at, out.find('\n', at) - at);
}

// One page of the PDF rendered at 96 dpi: width, height and RGB bytes.
struct Raster {
  // Both stay 0 when the header could not be read, so callers assert the size before they look at
  // pixels.
  int W = 0, H = 0;
  std::vector<uint8_t> Rgb;
  // Rows lie one after another without padding, three bytes a pixel, and nothing checks the
  // bounds. In a picture 400 wide, (100, 75) starts at byte (75 * 400 + 100) * 3 = 90300. The
  // result is 0x00RRGGBB.
  uint32_t At(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * W + x) * 3;
    return (uint32_t{Rgb[i]} << 16) | (uint32_t{Rgb[i + 1]} << 8) | Rgb[i + 2];
  }
};

Raster ReadPpm(const std::string &path) {
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  Raster r;
  // P6\n<w> <h>\n255\n<data>
  std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  int maxval = 0, consumed = 0;
  // A blank in the format matches any white space, newlines included. %n stores how many
  // characters were read and does not count in sscanf's result, so a full header gives 3.
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &r.W, &r.H, &maxval, &consumed) != 3) return r;
  // Exactly one white space byte separates the header from the data. For "P6\n400 300\n255\n"
  // consumed is 14 and the pixels start at 15. Skipping all white space would eat pixel bytes that
  // look like it.
  size_t offset = static_cast<size_t>(consumed) + 1;
  r.Rgb.assign(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.end());
  // A file cut short fails here, before At reads past the end of the bytes.
  EXPECT_EQ(r.Rgb.size(), static_cast<size_t>(r.W) * r.H * 3);
  return r;
}

// The page as a viewer shows it. Poppler smooths one pixel at colour edges
// inside an image, so exact edges are checked on the stored picture instead.
Raster Render(const std::string &pdf, int page, const TempDir &dir) {
  std::string base = dir.File("page");
  // 96 dpi is also the resolution of the jobs rendered here, so one rendered pixel is one pixel of
  // the printer DC. With -singlefile the output is named base.ppm, without a page number.
  std::string cmd = "pdftoppm -r 96 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                    " -singlefile '" + pdf + "' '" + base + "'";
  EXPECT_EQ(RunCommand(cmd), 0) << cmd;
  return ReadPpm(base + ".ppm");
}

// The picture stored on a page, pixel for pixel.
Raster StoredImage(const std::string &pdf, int page, const TempDir &dir) {
  std::string base = dir.File("img");
  std::string cmd = "pdfimages -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" +
                    base + "'";
  EXPECT_EQ(RunCommand(cmd), 0) << cmd;
  // pdfimages numbers the pictures of each run from 000, whatever page was asked for, so this is
  // the first picture on the page.
  Raster r = ReadPpm(base + "-000.ppm");
  // The next call uses the same name. If pdfimages wrote nothing then, a file left here would be
  // taken for the new page's picture.
  std::remove((base + "-000.ppm").c_str());
  return r;
}

// A memory view filled with one pixel value, to stretch onto a page.
struct Solid {
  Solid(int w, int h, uint32_t pixel) {
    BITMAPINFO bi{};
    // A positive height makes the rows run bottom-up, which does not show in a single colour. At
    // 32 bits a pixel the rows have no padding, so the fill below can treat the memory as w * h
    // values of the form 0x00RRGGBB.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    Bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int i = 0; i < w * h; ++i) static_cast<uint32_t *>(bits)[i] = pixel;
    // This memory belongs to the bitmap and is gone once the destructor deletes it.
    Pixels = static_cast<uint32_t *>(bits);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bmp);
  }
  ~Solid() {
    // The order matters: a bitmap cannot be deleted properly while it is selected into a DC, so
    // the old one goes back first.
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  HBITMAP Bmp;
  HDC Dc;
  HGDIOBJ Old;
  uint32_t *Pixels;
};

using Env = testsupport::TScopedEnv;

// A request as a program makes it before the dialog: the current page stands in both range fields,
// pages 0 to last may be chosen, and PD_RETURNDC asks for a printer DC in hDC. The caller deletes
// that DC and frees the handles that come back.
PRINTDLGA Dialog(WORD current, WORD last) {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nFromPage = pd.nToPage = current;
  pd.nMinPage = 0;
  pd.nMaxPage = last;
  pd.nCopies = 1;
  return pd;
}

TEST(Print, PrinterDcWritesOnePdfPagePerSheet) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  TempDir dir;
  std::string pdf = dir.File("out.pdf");
  qplat::print::PageGeometry g;
  // Without "@" the resolution is 96 dpi, so this sheet measures 400 * 72 / 96 = 300 by 225
  // points, the page size pdfinfo must report below.
  ASSERT_TRUE(qplat::print::ParsePageSize("400x300", g));
  HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(pdf, g));
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(qplat::KindOfDc(dc), qplat::DcKind::Printer);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 400);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 300);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);

  EXPECT_LE(StartPage(dc), 0); // no document yet
  DOCINFOA di{sizeof(DOCINFOA), "A book", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &di), 0);
  EXPECT_LE(EndPage(dc), 0); // no page yet
  // Written as 0x00RRGGBB, which is both the DIB pixel layout and what Raster::At returns.
  // GetPixel returns a COLORREF with red in the low byte, so that comparison rebuilds the colour
  // with RGB.
  const uint32_t colors[3] = {0x00FF0000, 0x0000C000, 0x002040FF};
  for (uint32_t c : colors) {
    ASSERT_GT(StartPage(dc), 0);
    Solid view(10, 10, c);
    // The left half of the sheet, as a single page of a two-page book prints.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 200, 150, view.Dc, 0, 0, 10, 10, SRCCOPY));
    // The picture covers columns 0 to 199 and rows 0 to 149. This is its last pixel, and the next
    // check reads the first one diagonally outside it.
    EXPECT_EQ(GetPixel(dc, 199, 149), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    EXPECT_EQ(GetPixel(dc, 200, 150), RGB(255, 255, 255));
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_FALSE(Exists(pdf)); // appears only complete
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_LE(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  ASSERT_TRUE(Exists(pdf));
  EXPECT_EQ(FilesIn(dir.Path()), 1); // no temporary left behind
  struct stat st {};
  ASSERT_EQ(stat(pdf.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the file must have mode 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask); // not left private like a temporary

  EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfo(pdf, "Page size"), "300 x 225 pts");
  EXPECT_EQ(PdfInfo(pdf, "Title"), "A book");
  for (int page = 1; page <= 3; ++page) {
    Raster r = Render(pdf, page, dir);
    ASSERT_EQ(r.W, 400);
    ASSERT_EQ(r.H, 300);
    // The middle of the 200 x 150 picture, far from the edges that the viewer smooths. The exact
    // edges are checked on the stored image below.
    EXPECT_EQ(r.At(100, 75), colors[page - 1]) << page;
    EXPECT_EQ(r.At(300, 75), 0x00FFFFFFu) << page; // the right half stays paper
    EXPECT_EQ(r.At(100, 250), 0x00FFFFFFu) << page;
    Raster img = StoredImage(pdf, page, dir);
    ASSERT_EQ(img.W, 400);
    ASSERT_EQ(img.H, 300);
    EXPECT_EQ(img.At(199, 149), colors[page - 1]) << page;
    EXPECT_EQ(img.At(200, 149), 0x00FFFFFFu) << page;
    EXPECT_EQ(img.At(199, 150), 0x00FFFFFFu) << page;
  }
}

// Document names come in the process code page; cairo takes UTF-8 only and
// turned a job with an accented title into no file at all.
TEST(Print, DocumentNamesInTheCodePageReachThePdf) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  // Name holds the bytes given to StartDocA, Title the UTF-8 text expected from pdfinfo. In code
  // page 1252 the byte FC is U+00FC and 97 is U+2014. The literal is split after \xFC because the
  // c of "cher" is a hex digit and would become part of the escape.
  struct Case {
    const char *CodePage, *Name, *Title;
  } cases[] = {
      {"1252", "B\xFC""cher \x97 Teil 1", "B\u00FCcher \u2014 Teil 1"},
      {"1251", "\xCA\xED\xE8\xE3\xE0", "\u041A\u043D\u0438\u0433\u0430"},
      {"1252", "\x81\x8D", "\xC2\x81\xC2\x8D"}, // undefined bytes: C1 controls, as on Windows
  };
  for (const Case &c : cases) {
    Env cp("QUORLIN_CODEPAGE", c.CodePage);
    // The reset has to follow each change of the variable. The one after the loop comes when cp is
    // out of scope, so that later tests do not work with the last case's code page.
    qplat::ResetProcessCodePage();
    TempDir dir;
    std::string pdf = dir.File("out.pdf");
    qplat::print::PageGeometry g;
    ASSERT_TRUE(qplat::print::ParsePageSize("50x50", g));
    HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(pdf, g));
    DOCINFOA di{sizeof(DOCINFOA), c.Name, nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0) << c.Title;
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0) << c.Title;
    EXPECT_GT(EndDoc(dc), 0) << c.Title;
    DeleteDC(dc);
    ASSERT_TRUE(Exists(pdf)) << c.Title;
    EXPECT_EQ(PdfInfo(pdf, "Title"), c.Title);
  }
  qplat::ResetProcessCodePage();
}

TEST(Print, JobsThatDoNotEndLeaveNoFile) {
  TempDir dir;
  qplat::print::PageGeometry g;
  ASSERT_TRUE(qplat::print::ParsePageSize("50x50", g));
  std::string pdf = dir.File("never.pdf");
  {
    HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(pdf, g));
    DOCINFOA di{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(DeleteDC(dc)); // without EndDoc: the job is dropped
  }
  {
    HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(pdf, g));
    DOCINFOA di{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &di), 0);
    // Aborting ends the job but not the DC: page and end calls fail afterwards, and the DC must
    // still be deleted.
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_LE(StartPage(dc), 0);
    EXPECT_LE(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  // Counting all entries, rather than looking for never.pdf, also catches a temporary left by
  // either job.
  EXPECT_EQ(FilesIn(dir.Path()), 0);

  // A folder that does not exist: the document does not start, nothing breaks.
  std::string bad = dir.File("missing/out.pdf");
  HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(bad, g));
  DOCINFOA di{sizeof(DOCINFOA), nullptr, nullptr, nullptr, 0};
  EXPECT_LE(StartDocA(dc, &di), 0);
  // The failed start leaves no document, so each later job call must report failure as well, and
  // the DC can still be deleted.
  EXPECT_LE(StartPage(dc), 0);
  EXPECT_LE(EndPage(dc), 0);
  EXPECT_LE(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(Exists(bad));

  // Job calls on DCs that are not printers fail.
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_LE(StartDocA(mem, &di), 0);
  EXPECT_LE(StartPage(mem), 0);
  EXPECT_LE(EndDoc(nullptr), 0);
  DeleteDC(mem);

  // Page buffers beyond the limits are refused.
  qplat::print::PageGeometry huge = g;
  // Set directly, past ParsePageSize. Each side is below the 16384 that the parser takes, so it is
  // the area of 256,000,000 pixels that is too large.
  huge.Width = huge.Height = 16000;
  EXPECT_EQ(qplat::print::CreatePrinterDc(huge, qplat::print::PdfFileSink(pdf, huge)), nullptr);
}

// The PDF goes where the tool's files go: through a link into the file it
// names (the link stays), into a FIFO or a device in place, never replacing
// them with a plain file.
TEST(Print, PdfTargetsThatAreNotPlainFiles) {
  qplat::print::PageGeometry g;
  ASSERT_TRUE(qplat::print::ParsePageSize("50x50", g));
  auto print = [&g](const std::string &path) {
    HDC dc = qplat::print::CreatePrinterDc(g, qplat::print::PdfFileSink(path, g));
    DOCINFOA di{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
    // The chain stops at the first call that fails. DeleteDC below runs in both cases and drops a
    // job that did not reach EndDoc.
    const bool ok = StartDocA(dc, &di) > 0 && StartPage(dc) > 0 && EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    return ok;
  };
  auto slurp = [](const std::string &path) {
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  };
  auto isPdf = [](const std::string &bytes) {
    // The header must be the very first bytes and the end marker must be there too, so old content
    // left in front or a PDF cut short does not pass.
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
  };
  TempDir dir;
  struct stat st {};

  testsupport::WriteFileBytes(dir.File("real.pdf"), {'o', 'l', 'd'});
  // The link's target is relative and is looked up from the link's own folder, not from the
  // working directory.
  ASSERT_EQ(symlink("real.pdf", dir.File("link.pdf").c_str()), 0);
  EXPECT_TRUE(print(dir.File("link.pdf")));
  // lstat describes the link itself. With stat, a plain file put in the link's place would look
  // the same.
  ASSERT_EQ(lstat(dir.File("link.pdf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(isPdf(slurp(dir.File("real.pdf"))));

  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
  {
    // A FIFO needs a reader before a writer can open it normally, so the reader is opened before
    // the job starts and its bytes are collected after the job has ended.
    testsupport::TFifoReader reader(dir.File("fifo"));
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(print(dir.File("fifo")));
    EXPECT_TRUE(isPdf(reader.Finish()));
  }
  ASSERT_EQ(lstat(dir.File("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A device of our own like /dev/full: the job fails, the device stays.
  if (mknod(dir.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    // Making a device node needs privileges, so for an ordinary user mknod fails and this part is
    // passed over.
    EXPECT_FALSE(print(dir.File("full")));
    ASSERT_EQ(lstat(dir.File("full").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  EXPECT_FALSE(print(dir.File("folder")));
  ASSERT_EQ(symlink("nowhere.pdf", dir.File("dangling.pdf").c_str()), 0);
  EXPECT_FALSE(print(dir.File("dangling.pdf")));
  // The job must not create the file that the dangling link names. The entries now left are
  // real.pdf, link.pdf, fifo, folder and dangling.pdf, which makes five, or six where the device
  // could be made.
  EXPECT_FALSE(Exists(dir.File("nowhere.pdf")));
  // No temporary left behind by any of them.
  EXPECT_EQ(FilesIn(dir.Path()), Exists(dir.File("full")) ? 6 : 5);
}

TEST(Print, ParsingTheAutomationSettings) {
  struct SizeCase {
    const char *Text;
    bool Ok;
    int W, H;
    int Dpi = 96;
  };
  // The table fixes the limits: sides from 1 to 16384, 72 to 600 dpi, and an area limit of its
  // own, as 16384x4096 passes and 16384x16384 does not. The whole text must match, so even a
  // trailing blank is refused.
  const SizeCase sizes[] = {{"640x480", true, 640, 480}, {"1X1", true, 1, 1},      {"16384x4096", true, 16384, 4096},
                            {"0x480", false, 0, 0},      {"640x", false, 0, 0},    {"x480", false, 0, 0},
                            {"640*480", false, 0, 0},    {"-640x480", false, 0, 0}, {"640x480 ", false, 0, 0},
                            {"16385x10", false, 0, 0},   {"16384x16384", false, 0, 0}, {"99999999999x1", false, 0, 0},
                            {"", false, 0, 0},           {"2480x3508@300", true, 2480, 3508, 300},
                            {"100x100@72", true, 100, 100, 72}, {"100x100@600", true, 100, 100, 600},
                            {"100x100@71", false, 0, 0},  {"100x100@601", false, 0, 0}, {"100x100@", false, 0, 0},
                            {"100x100@96x", false, 0, 0}};
  for (const SizeCase &c : sizes) {
    qplat::print::PageGeometry g;
    EXPECT_EQ(qplat::print::ParsePageSize(c.Text, g), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(g.Width, c.W);
      EXPECT_EQ(g.Height, c.H);
      EXPECT_EQ(g.Dpi, c.Dpi);
      // A point is 1/72 inch: 2480 pixels at 300 dpi are 2480 * 72 / 300 = 595.2 points.
      EXPECT_DOUBLE_EQ(g.PaperWidthPt, c.W * 72.0 / c.Dpi);
    }
  }
  // Unprintable margins: the printable area inside the paper, at its offset.
  qplat::print::PageGeometry m;
  // The margins are left, top, right and bottom, in pixels. The printable area is 794 - 24 - 13 =
  // 757 by 1123 - 18 - 47 = 1058, and it starts 18 points from the left and 13.5 from the top. The
  // paper keeps its full size.
  ASSERT_TRUE(qplat::print::ParsePageSize("794x1123:24,18,13,47", m));
  EXPECT_EQ(m.Width, 794 - 24 - 13);
  EXPECT_EQ(m.Height, 1123 - 18 - 47);
  EXPECT_DOUBLE_EQ(m.PaperWidthPt, 794 * 0.75);
  EXPECT_DOUBLE_EQ(m.OffsetXPt, 24 * 0.75);
  EXPECT_DOUBLE_EQ(m.OffsetYPt, 18 * 0.75);
  // The second one has four proper numbers, but 60 + 50 leaves nothing of a width of 100.
  for (const char *bad : {"100x100:1,2,3", "100x100:60,0,50,0", "100x100:-1,0,0,0", "100x100:1,2,3,4,", "100x100:"})
    EXPECT_FALSE(qplat::print::ParsePageSize(bad, m)) << bad;
  struct RangeCase {
    const char *Text;
    bool Ok;
    int From, To;
  };
  // Page 0 is valid and a range may be a single page, but it must not run backwards. 70000 is more
  // than the WORD page fields of PRINTDLGA can hold.
  const RangeCase ranges[] = {{"2-5", true, 2, 5},   {"0-0", true, 0, 0},   {"7-7", true, 7, 7},  {"5-2", false, 0, 0},
                              {"3", false, 0, 0},    {"-3", false, 0, 0},   {"3-", false, 0, 0},  {"a-b", false, 0, 0},
                              {"1-70000", false, 0, 0}, {"1 - 2", false, 0, 0}};
  for (const RangeCase &c : ranges) {
    // Starting from -1, the "0-0" case passes only if the parser really stores its result.
    int from = -1, to = -1;
    EXPECT_EQ(qplat::print::ParseRange(c.Text, from, to), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(from, c.From);
      EXPECT_EQ(to, c.To);
    }
  }
  EXPECT_FALSE(qplat::print::ParsePageSize(nullptr, *std::make_unique<qplat::print::PageGeometry>()));
}

TEST(Print, PrintDlgToAPdfFile) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  TempDir dir;
  std::string pdf = dir.File("book.pdf");
  Env out("QUORLIN_PRINT_TO_PDF", pdf.c_str());
  Env range("QUORLIN_PRINT_RANGE", nullptr);
  {
    // Default page: A4 portrait at 96 dpi, everything chosen.
    Env page("QUORLIN_PRINT_PAGE", nullptr);
    PRINTDLGA pd = Dialog(4, 9);
    pd.Flags |= PD_PAGENUMS; // stale flag from the caller is cleared
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_NE(static_cast<void *>(pd.hDC), nullptr);
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, 0u);
    EXPECT_EQ(pd.nFromPage, 4);
    EXPECT_EQ(pd.nToPage, 4);
    EXPECT_EQ(pd.nCopies, 1);
    // A print to a file: the device names' output is the file.
    EXPECT_NE(pd.Flags & PD_PRINTTOFILE, 0u);
    ASSERT_NE(static_cast<void *>(pd.hDevNames), nullptr);
    {
      // DEVNAMES holds offsets counted in characters from its own start, which are bytes in the
      // ANSI form, hence the char pointer.
      const auto *names = static_cast<const DEVNAMES *>(GlobalLock(pd.hDevNames));
      ASSERT_NE(names, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(names) + names->wOutputOffset), std::getenv("QUORLIN_PRINT_TO_PDF"));
      GlobalUnlock(pd.hDevNames);
    }
    // A4 is 210 x 297 mm: 210 / 25.4 * 96 = 793.7 and 297 / 25.4 * 96 = 1122.5, rounded to 794 x
    // 1123.
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 794);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 1123);
    // The device mode says how the sheet lies; ResetDCA turns it.
    auto *mode = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->dmSize, sizeof(DEVMODEA));
    EXPECT_EQ(mode->dmOrientation, DMORIENT_PORTRAIT);
    mode->dmOrientation = DMORIENT_LANDSCAPE;
    // Success returns the same DC and failure returns null. The mode stays locked up to the end of
    // the job because the same structure is changed for every reset.
    EXPECT_EQ(ResetDCA(pd.hDC, mode), pd.hDC);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 1123);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 794);
    DOCINFOA di{sizeof(DOCINFOA), "Turned", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(pd.hDC, &di), 0);
    // The sheet may be turned between the pages of a running document, so page 1 comes out
    // landscape and page 2 portrait.
    for (short orientation : {DMORIENT_LANDSCAPE, DMORIENT_PORTRAIT}) {
      mode->dmOrientation = orientation;
      EXPECT_EQ(ResetDCA(pd.hDC, mode), pd.hDC);
      StartPage(pd.hDC);
      EXPECT_EQ(ResetDCA(pd.hDC, mode), nullptr) << "not inside a page";
      EndPage(pd.hDC);
    }
    mode->dmOrientation = 7;
    EXPECT_EQ(ResetDCA(pd.hDC, mode), nullptr) << "no such orientation";
    // The refused reset changed nothing: the sheet is still portrait, as the loop left it.
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 794);
    ASSERT_GT(EndDoc(pd.hDC), 0);
    GlobalUnlock(pd.hDevMode);
    DeleteDC(pd.hDC);
    GlobalFree(pd.hDevNames);
    std::string sizes;
    RunCommand("pdfinfo -f 1 -l 2 '" + pdf + "'", &sizes);
    // With a page range pdfinfo reports each page's size on its own line. The long side is 1123 *
    // 0.75 = 842.25 points and the short side 794 * 0.75 = 595.5.
    EXPECT_NE(sizes.find("1 size:  842.25 x 595.5 pts"), std::string::npos) << sizes;
    EXPECT_NE(sizes.find("2 size:  595.5 x 842.25 pts"), std::string::npos) << sizes;
    // GlobalFree returns null when it succeeds and the handle itself when it fails.
    EXPECT_EQ(GlobalFree(pd.hDevMode), nullptr);
    EXPECT_EQ(GlobalFree(pd.hDevMode), pd.hDevMode) << "freed already";
  }
  Env page("QUORLIN_PRINT_PAGE", "480x660");
  {
    Env r("QUORLIN_PRINT_RANGE", "2-5");
    PRINTDLGA pd = Dialog(0, 9);
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.Flags & PD_PAGENUMS, static_cast<DWORD>(PD_PAGENUMS));
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 5);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 480);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 660);

    DOCINFOA di{sizeof(DOCINFOA), "Sample", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(pd.hDC, &di), 0);
    for (int i = pd.nFromPage; i <= pd.nToPage; ++i) {
      StartPage(pd.hDC);
      // Shrinking 864 columns to 480 takes the 550 rows to 550 * 480 / 864 = 305.6, so 306 rows
      // are painted and row 305 is the last of them.
      Solid view(864, 550, 0x00102030);
      // The reading area scaled to the page width: 480 x 306.
      StretchBlt(pd.hDC, 0, 0, 480, 306, view.Dc, 0, 0, 864, 550, SRCCOPY);
      EndPage(pd.hDC);
    }
    ASSERT_GT(EndDoc(pd.hDC), 0);
    DeleteDC(pd.hDC);
    // Both ends of the range are printed: 2, 3, 4 and 5.
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "4");
    EXPECT_EQ(PdfInfo(pdf, "Page size"), "360 x 495 pts");
    Raster ras = Render(pdf, 4, dir);
    ASSERT_EQ(ras.W, 480);
    ASSERT_EQ(ras.H, 660);
    // Rows 300 and 310 keep clear of the smoothed edge at 306. The stored image is then checked at
    // rows 305 and 306 themselves.
    EXPECT_EQ(ras.At(470, 300), 0x00102030u);
    EXPECT_EQ(ras.At(470, 310), 0x00FFFFFFu);
    Raster img = StoredImage(pdf, 4, dir);
    ASSERT_EQ(img.W, 480);
    EXPECT_EQ(img.At(479, 305), 0x00102030u);
    EXPECT_EQ(img.At(479, 306), 0x00FFFFFFu);
  }
  {
    // A range past the book's end is held to its pages.
    Env r("QUORLIN_PRINT_RANGE", "3-400");
    PRINTDLGA pd = Dialog(0, 9);
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.nFromPage, 3);
    EXPECT_EQ(pd.nToPage, 9);
    DeleteDC(pd.hDC);
  }
  {
    // Without PD_RETURNDC there is no DC.
    PRINTDLGA pd = Dialog(0, 9);
    pd.Flags = PD_NOSELECTION;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(static_cast<void *>(pd.hDC), nullptr);
    // The device mode is handed back even when no DC was asked for, and it is the caller's to
    // free.
    EXPECT_EQ(GlobalFree(pd.hDevMode), nullptr);
  }
  for (const char *badRange : {"9-2", "x"}) {
    Env r("QUORLIN_PRINT_RANGE", badRange);
    PRINTDLGA pd = Dialog(0, 9);
    EXPECT_FALSE(PrintDlgA(&pd)) << badRange;
    EXPECT_EQ(static_cast<void *>(pd.hDC), nullptr);
  }
  {
    // Hides the 480x660 set above for this block only. A page size that cannot be read fails the
    // call and does not fall back to A4.
    Env p("QUORLIN_PRINT_PAGE", "big");
    PRINTDLGA pd = Dialog(0, 9);
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(static_cast<void *>(pd.hDevMode), nullptr);
  }
  PRINTDLGA pd = Dialog(0, 9);
  // Requests that are wrong in themselves: a structure size other than the real one, then a lowest
  // page of 10 above a highest page of 9, then no structure at all.
  pd.lStructSize = 66 + 1;
  EXPECT_FALSE(PrintDlgA(&pd));
  pd = Dialog(0, 9);
  pd.nMinPage = 10;
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_FALSE(PrintDlgA(nullptr));
}

TEST(Print, NoDialogWithoutADisplayCountsAsCancelled) {
  Env out("QUORLIN_PRINT_TO_PDF", nullptr);
  {
    Env headless("QUORLIN_DISPLAY", "headless");
    PRINTDLGA pd = Dialog(0, 3);
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(static_cast<void *>(pd.hDC), nullptr);
  }
  // Now nothing asks for headless, but neither X nor Wayland is named in the environment, so a
  // dialog has nowhere to open. The answer must be the same as above.
  Env display("QUORLIN_DISPLAY", nullptr);
  Env x("DISPLAY", nullptr);
  Env w("WAYLAND_DISPLAY", nullptr);
  PRINTDLGA pd = Dialog(0, 3);
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_EQ(static_cast<void *>(pd.hDC), nullptr);
}

} // namespace
