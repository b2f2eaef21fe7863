// Cross-check of the Linux graphics layer against a real GDI: gdiprobe.exe
// (tools/gdiprobe, Windows build) measures fonts under Wine, and every number
// it prints must come out the same here.
#include "platform/win32.h"
#include "platform/freetype/codepage.h"

#include "testsupport.h"
#include "tools/gdiprobe/probe_strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// An empty list gives an empty vector, so a field missing from the probe's line fails the caller's
// size check instead of passing unseen. "3,-1" gives {3, -1}; an item that does not start with a
// number counts as 0.
std::vector<long> Numbers(const std::string &list) {
  std::vector<long> out;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::strtol(item.c_str(), nullptr, 10));
  return out;
}

// "key=value" of one probe line.
std::string Field(const std::string &line, const std::string &key) {
  // The leading space makes the key match whole: "h" is not found inside a longer key that ends in
  // h. In "font h=-12 w=400" the match is at 4, the value starts at 4 + 1 + 2 = 7 and the next
  // space is at 10, which gives "-12". A missing key gives an empty string.
  size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return {};
  at += key.size() + 2;
  size_t end = line.find(' ', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// First row and number of rows of the underline (or strike-out line) of
// two spaces drawn at (0, 0), as the probe measures them.
std::vector<long> LineRows(LOGFONTA lf, bool under) {
  // Just one of the two lines is switched on, and spaces leave no ink of their own, so whatever is
  // drawn is that line. The font description is a copy; the caller's stays as it was.
  lf.lfUnderline = under ? 1 : 0;
  lf.lfStrikeOut = under ? 0 : 1;
  BITMAPINFO bi{};
  // The negative height stores the top row first, so y counts down from the top. At 32 bits a
  // pixel, a row is 8 values with no padding, hence the index y * 8 below.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -80, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // In opaque mode the text cell would be filled with the background colour, white by default, and
  // its rows would count as line rows too.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, 0, 0, "  ", 2);
  long first = -1, rows = 0;
  // One column is enough, as the line runs the whole width of the text. Rows 14 and 15 lit give
  // {14, 2}; nothing drawn gives {-1, 0}.
  for (int y = 0; y < 80; ++y)
    if (static_cast<uint32_t *>(bits)[y * 8 + 2] != 0) {
      if (first < 0) first = y;
      ++rows;
    }
  // GDI objects have to be out of the context before they are deleted, so the old ones go back
  // first.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  DeleteObject(bmp);
  return {first, rows};
}

std::string ProbePath() {
  const char *dir = std::getenv("QUORLIN_WIN_BIN");
  // A variable that is set but empty counts as unset.
  std::string base = dir && *dir ? dir : std::string(QUORLIN_SOURCE_DIR) + "/build-win/bin";
  return base + "/gdiprobe.exe";
}

bool Exists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

TEST(GdiCrossCheck, EveryNumberOfTheProbeUnderWine) {
  std::string probe = ProbePath();
  // A missing probe or a missing Wine skips the test; once the probe is started, a failed run is a
  // failure.
  if (!Exists(probe)) GTEST_SKIP() << probe << " not built (set QUORLIN_WIN_BIN)";
  testsupport::WinePrefix *wine = testsupport::WinePrefix::Get();
  if (!wine) GTEST_SKIP() << "wine is not installed";
  std::string out, err;
  // Wine's ANSI code page follows the locale; the books' default is 1252.
  int rc = testsupport::RunCommand("LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 " + wine->Env() + "wine " +
                                       testsupport::ShellQuote(probe),
                                   &out, &err);
  ASSERT_EQ(rc, 0) << err;
  // Bytes from 128 up stand for different characters in different code pages, so the override goes
  // before the page is reset and anything is measured.
  unsetenv("QUORLIN_CODEPAGE");
  qplat::ResetProcessCodePage();

  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = nullptr;

  std::vector<std::string> diffs;
  int fonts = 0, numbers = 0;
  std::stringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that begin with "font " are measured; the count at the end notices if some did
    // not arrive.
    if (line.rfind("font ", 0) != 0) continue;
    ++fonts;
    LOGFONTA lf{};
    lf.lfHeight = std::atoi(Field(line, "h").c_str());
    lf.lfWeight = std::atoi(Field(line, "w").c_str());
    lf.lfItalic = static_cast<BYTE>(std::atoi(Field(line, "i").c_str()));
    lf.lfCharSet = DEFAULT_CHARSET;
    std::string face = Field(line, "f");
    // Fields end at a space, so face names come with underscores in place of theirs.
    for (char &c : face) c = c == '_' ? ' ' : c;
    ASSERT_FALSE(face.empty()) << line;
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ prev = SelectObject(dc, font);
    // The first selection hands back the context's own font, kept for the end; each later one
    // hands back the previous line's font, which is no longer selected and can go.
    if (oldFont == nullptr) oldFont = prev;
    else DeleteObject(prev);
    std::string name = face + " h=" + Field(line, "h") + " w=" + Field(line, "w") + " i=" + Field(line, "i");

    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // The values, their names and the probe's "tm" list are matched by position, so their order
    // must change together.
    const long ours[] = {tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmInternalLeading, tm.tmExternalLeading,
                         tm.tmAveCharWidth, tm.tmMaxCharWidth, tm.tmWeight, tm.tmItalic, tm.tmCharSet};
    const char *names[] = {"height", "ascent", "descent", "internal leading", "external leading",
                           "average width", "max width", "weight", "italic", "charset"};
    std::vector<long> theirs = Numbers(Field(line, "tm"));
    ASSERT_EQ(theirs.size(), 10u) << line;
    for (int i = 0; i < 10; ++i, ++numbers)
      if (ours[i] != theirs[i])
        diffs.push_back(name + " " + names[i] + ": GDI " + std::to_string(theirs[i]) + ", ours " + std::to_string(ours[i]));

    std::vector<long> ext = Numbers(Field(line, "ext"));
    // The sizes are checked before indexing: a probe built with a different number of strings
    // stops here.
    ASSERT_EQ(ext.size(), std::size(kProbeStrings)) << line;
    for (size_t i = 0; i < ext.size(); ++i, ++numbers) {
      SIZE sz{};
      GetTextExtentPoint32A(dc, kProbeStrings[i], static_cast<int>(std::strlen(kProbeStrings[i])), &sz);
      if (sz.cx != ext[i])
        diffs.push_back(name + " string " + std::to_string(i) + ": GDI " + std::to_string(ext[i]) + ", ours " +
                        std::to_string(sz.cx));
    }
    std::vector<long> chr = Numbers(Field(line, "chr"));
    // One width for each byte from 32 to 255, so byte 65 is at index 33.
    ASSERT_EQ(chr.size(), 224u) << line;
    for (int c = 32; c < 256; ++c, ++numbers) {
      char ch = static_cast<char>(c);
      SIZE sz{};
      GetTextExtentPoint32A(dc, &ch, 1, &sz);
      if (sz.cx != chr[static_cast<size_t>(c - 32)])
        diffs.push_back(name + " byte " + std::to_string(c) + ": GDI " + std::to_string(chr[static_cast<size_t>(c - 32)]) +
                        ", ours " + std::to_string(sz.cx));
    }
    for (const char *key : {"ul", "so"}) {
      std::vector<long> theirs = Numbers(Field(line, key));
      ASSERT_EQ(theirs.size(), 2u) << line;
      std::vector<long> ours = LineRows(lf, std::strcmp(key, "ul") == 0);
      for (int i = 0; i < 2; ++i, ++numbers)
        if (ours[i] != theirs[i])
          diffs.push_back(name + " " + key + (i == 0 ? " first row" : " rows") + ": GDI " + std::to_string(theirs[i]) +
                          ", ours " + std::to_string(ours[i]));
    }
  }
  // Selecting the context's own font returns the last line's font, which is deleted in the same
  // step.
  if (oldFont != nullptr) DeleteObject(SelectObject(dc, oldFont));
  SelectObject(dc, oldBmp);
  DeleteDC(dc);
  DeleteObject(bmp);

  EXPECT_EQ(fonts, 3 * 88); // Arial, Times New Roman, Courier New
  std::string report;
  // Differences are collected over all fonts and reported once; the text shows the first 60, the
  // message counts them all.
  for (size_t i = 0; i < diffs.size() && i < 60; ++i) report += "  " + diffs[i] + "\n";
  EXPECT_TRUE(diffs.empty()) << diffs.size() << " of " << numbers << " numbers differ:\n" << report;
}

} // namespace
