// gdiprobe: prints what the system's GDI measures for the reader's fonts, so
// the Linux graphics layer can be checked against a real GDI (under Wine or
// Windows). One line per font:
//   font h=<height> w=<weight> i=<italic> tm=<height>,<ascent>,<descent>,
//        <internal leading>,<external leading>,<average width>,<max width>,
//        <weight>,<italic>,<charset> ext=<width of each probe string>
//        chr=<width of each byte 32..255 alone>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

static const char *const kStrings[] = {
    "Hello world",
    "The quick brown fox jumps over the lazy dog.",
    "iiiiiiiiii",
    "WWWWWWWWWW",
    "AVAVAV Ta To",
    "0123456789",
    ",.;:!?'\"()",
    // Windows-1252: café naïve Œuvre — “quotes”
    "caf\xE9 na\xEFve \x8Cuvre \x97 \x93quotes\x94",
    "\x80" "12,50 \xBD \xDF\xFF \xC0\xC9\xD6\xDC \xAB\xBB \x85 \x99",
};

int main() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 1;
  for (int weight : {400, 700}) {
    for (int italic = 0; italic <= 1; ++italic) {
      for (int h = -11; h >= -32; --h) {
        LOGFONTA lf;
        std::memset(&lf, 0, sizeof lf);
        lf.lfHeight = h;
        lf.lfWeight = weight;
        lf.lfItalic = static_cast<BYTE>(italic);
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, "Arial");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm;
        std::memset(&tm, 0, sizeof tm);
        GetTextMetricsA(dc, &tm);
        std::printf("font h=%d w=%d i=%d tm=%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%d,%d ext=", h, weight, italic,
                    static_cast<long>(tm.tmHeight), static_cast<long>(tm.tmAscent), static_cast<long>(tm.tmDescent),
                    static_cast<long>(tm.tmInternalLeading), static_cast<long>(tm.tmExternalLeading),
                    static_cast<long>(tm.tmAveCharWidth), static_cast<long>(tm.tmMaxCharWidth),
                    static_cast<long>(tm.tmWeight), tm.tmItalic, tm.tmCharSet);
        bool first = true;
        for (const char *s : kStrings) {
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
        std::printf("\n");
        SelectObject(dc, old);
        DeleteObject(font);
      }
    }
  }
  DeleteDC(dc);
  return 0;
}
