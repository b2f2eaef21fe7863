// Fuzzes the Linux graphics layer with hostile arguments: fonts from any
// LOGFONT record (height, weight, flags, character set, face bytes), text at
// any position with any advances and clip rectangle, block and stretched
// copies with any rectangles, and the print automation settings.
#include "platform/win32.h"
#include "platform/gtkprint/print_job.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws text and copies blocks between two small bitmaps with arguments cut from the fuzz input,
// then gives the unread bytes to the two print setting parsers. Reader hands out values from the
// front in a fixed order, so adding, removing or moving a Get call changes the meaning of every
// later byte, also in saved inputs. Each View keeps a bitmap selected into its own memory DC for
// the whole run.
struct Reader {
  const uint8_t *P;
  size_t N;
  template <typename T> T Get() {
    T v{};
    // Near the end only the bytes left are copied and the rest of the value stays zero. Once the
    // input is used up, each Get returns zero, so short inputs still run every call.
    size_t n = N < sizeof v ? N : sizeof v;
    std::memcpy(&v, P, n);
    P += n;
    N -= n;
    return v;
  }
};

struct View {
  View(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    Bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
    Dc = CreateCompatibleDC(nullptr);
    Old = SelectObject(Dc, Bmp);
  }
  ~View() {
    // The first bitmap goes back into the DC so that Bmp is no longer selected when it is deleted.
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bmp);
  }
  HBITMAP Bmp;
  HDC Dc;
  HGDIOBJ Old;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  // A negative height makes a top-down bitmap and a positive one bottom-up, so copies between the
  // two cross row orders.
  View a(37, -23), b(16, 9);

  LOGFONTA lf{};
  // Heights beyond a few hundred pixels only make the fuzzer slow.
  lf.lfHeight = r.Get<int16_t>() % 400;
  lf.lfWeight = r.Get<int16_t>();
  // Bits 1, 2 and 4 set the font style, 8 the background mode, 16 passes the clip rectangle and 32
  // the advances.
  uint8_t flags = r.Get<uint8_t>();
  lf.lfItalic = flags & 1;
  lf.lfUnderline = flags & 2;
  lf.lfStrikeOut = flags & 4;
  lf.lfCharSet = r.Get<uint8_t>();
  static const char *const faces[] = {"Arial", "Times New Roman", "Courier New", "", "Nothing Like It"};
  std::strcpy(lf.lfFaceName, faces[r.Get<uint8_t>() % 5]);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(a.Dc, font);

  SetBkMode(a.Dc, (flags & 8) ? OPAQUE : TRANSPARENT);
  int x = r.Get<int32_t>(), y = r.Get<int32_t>();
  UINT options = r.Get<uint8_t>() & (ETO_OPAQUE | ETO_CLIPPED);
  // Braces guarantee left-to-right evaluation, so the four reads keep their order; plain function
  // arguments would not.
  RECT rect{r.Get<int32_t>(), r.Get<int32_t>(), r.Get<int32_t>(), r.Get<int32_t>()};
  size_t count = r.Get<uint8_t>() % 64;
  std::string text;
  std::vector<INT> dx;
  for (size_t i = 0; i < count; ++i) {
    text += static_cast<char>(r.Get<uint8_t>());
    // One advance per character, as ExtTextOutA reads as many as the text is long.
    dx.push_back(r.Get<int32_t>());
  }
  SIZE sz{};
  GetTextExtentPoint32A(a.Dc, text.data(), static_cast<int>(text.size()), &sz);
  TEXTMETRICA tm{};
  GetTextMetricsA(a.Dc, &tm);
  TextOutA(a.Dc, x, y, text.data(), static_cast<int>(text.size()));
  ExtTextOutA(a.Dc, x, y, options, (flags & 16) ? &rect : nullptr, text.data(), static_cast<UINT>(text.size()),
              (flags & 32) ? dx.data() : nullptr);

  int bx = r.Get<int32_t>(), by = r.Get<int32_t>(), bw = r.Get<int32_t>(), bh = r.Get<int32_t>();
  int sx = r.Get<int32_t>(), sy = r.Get<int32_t>(), sw = r.Get<int16_t>(), sh = r.Get<int16_t>();
  BitBlt(a.Dc, bx, by, bw, bh, b.Dc, sx, sy, SRCCOPY);
  // Source and destination are the same bitmap, so the areas can overlap.
  BitBlt(a.Dc, bx, by, bw, bh, a.Dc, sx, sy, SRCCOPY);
  // The remainder keeps the sign, giving sizes from -4095 to 4095: mirrored stretches remain
  // possible while the work stays bounded.
  StretchBlt(a.Dc, bx, by, bw % 4096, bh % 4096, b.Dc, sx, sy, sw, sh, SRCCOPY);
  StretchBlt(b.Dc, bx, by, bw % 4096, bh % 4096, a.Dc, sx, sy, sw, sh, SRCCOPY);
  GetPixel(a.Dc, bx, by);

  SelectObject(a.Dc, oldFont);
  DeleteObject(font);

  // The copy adds the terminating zero that the fuzz data lacks and the parsers' C strings need.
  std::string rest(reinterpret_cast<const char *>(r.P), r.N);
  qplat::print::PageGeometry g;
  qplat::print::ParsePageSize(rest.c_str(), g);
  int from = 0, to = 0;
  qplat::print::ParseRange(rest.c_str(), from, to);
  return 0;
}
