// gdiprobe: prints what the system's GDI measures for the reader's fonts, so
// the Linux graphics layer can be checked against a real GDI (under Wine or
// Windows). One line per font:
//   font h=<height> w=<weight> i=<italic> tm=<height>,<ascent>,<descent>,
//        <internal leading>,<external leading>,<average width>,<max width>,
//        <weight>,<italic>,<charset> ext=<width of each probe string>
//        chr=<width of each byte 32..255 alone>
//        ul=<first row>,<rows> so=<first row>,<rows> (the underline and the
//        strike-out line of two spaces drawn at y = 0)
#include "probe_strings.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <initializer_list>

// Rows that a line of the font covers when two spaces are drawn at (0, 0).
static void PrintLine(HDC dc, LOGFONTA lf, bool under, const char *key) {
  lf.lfUnderline = under ? 1 : 0;
  lf.lfStrikeOut = under ? 0 : 1;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 8;
  bi.bmiHeader.biHeight = -80;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, RGB(255, 255, 255)); // on the cleared, black bitmap
  TextOutA(dc, 0, 0, "  ", 2);
  GdiFlush();
  int first = -1, rows = 0;
  for (int y = 0; y < 80; ++y) {
    if (static_cast<unsigned *>(bits)[y * 8 + 2] != 0) {
      if (first < 0) first = y;
      ++rows;
    }
  }
  std::printf(" %s=%d,%d", key, first, rows);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
}

int main() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 1;
  // The faces a book may name (see the builder's list), spaces as "_".
  for (const char *face : {"Arial", "Times New Roman", "Courier New"}) {
    for (int weight : {400, 700}) {
      for (int italic = 0; italic <= 1; ++italic) {
        for (int h = -11; h >= -32; --h) {
          LOGFONTA lf;
          std::memset(&lf, 0, sizeof lf);
          lf.lfHeight = h;
          lf.lfWeight = weight;
          lf.lfItalic = static_cast<BYTE>(italic);
          lf.lfCharSet = DEFAULT_CHARSET;
          std::strcpy(lf.lfFaceName, face);
          HFONT font = CreateFontIndirectA(&lf);
          HGDIOBJ old = SelectObject(dc, font);
          TEXTMETRICA tm;
          std::memset(&tm, 0, sizeof tm);
          GetTextMetricsA(dc, &tm);
          std::string shown = face;
          for (char &c : shown) c = c == ' ' ? '_' : c;
          std::printf("font f=%s h=%d w=%d i=%d tm=%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%d,%d ext=", shown.c_str(), h,
                      weight, italic, static_cast<long>(tm.tmHeight), static_cast<long>(tm.tmAscent),
                      static_cast<long>(tm.tmDescent),
                      static_cast<long>(tm.tmInternalLeading), static_cast<long>(tm.tmExternalLeading),
                      static_cast<long>(tm.tmAveCharWidth), static_cast<long>(tm.tmMaxCharWidth),
                      static_cast<long>(tm.tmWeight), tm.tmItalic, tm.tmCharSet);
          bool first = true;
          for (const char *s : kProbeStrings) {
            SIZE sz = {0, 0};
            GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &sz);
            std::printf(first ? "%ld" : ",%ld", static_cast<long>(sz.cx));
            first = false;
          }
          std::printf(" chr=");
          for (int c = 32; c < 256; ++c) {
            char ch = static_cast<char>(c);
            SIZE sz = {0, 0};
            GetTextExtentPoint32A(dc, &ch, 1, &sz);
            std::printf(c == 32 ? "%ld" : ",%ld", static_cast<long>(sz.cx));
          }
          PrintLine(dc, lf, true, "ul");
          PrintLine(dc, lf, false, "so");
          std::printf("\n");
          SelectObject(dc, old);
          DeleteObject(font);
        }
      }
    }
  }
  DeleteDC(dc);
  return 0;
}
