/*
 * Makes the ten page-number digits and adds them to the picture table, from files or drawn with
 * GDI. DrawDigit returns one colour throughout, with the shape held only in Alpha;
 * AddDigitPictures then flattens that against the matte and key colour and stores it behind a
 * short header.
 */
#include "authoring/typesetting/build_digits.h"

#include "authoring/common/build_common.h"
#include "platform/win32.h"
#include "render/bookstyle.h"
#include "render/xif3.h"

#include <algorithm>

TRgbPicture DrawDigit(char digit, const TBookSettings &s, uint32_t matte, int32_t &ascent) {
  TStyleFont font;
  font.SetName(s.DigitFont);
  font.Size = s.DigitSize;
  LOGFONTA lf = LogicalFont(font);
  HFONT f = CreateFontIndirectA(&lf);
  if (!f) throw BuildError("cannot create the digit font " + s.DigitFont);
  // Measure in a scratch context, then draw black on white to read coverage.
  TXif probe(1, 1, true);
  HGDIOBJ old = SelectObject(probe.Dc, f);
  SIZE size{};
  GetTextExtentPoint32A(probe.Dc, &digit, 1, &size);
  TEXTMETRICA tm{};
  GetTextMetricsA(probe.Dc, &tm);
  // GDI does not delete a font while it is selected into a context, so the old one goes back
  // before DeleteObject below.
  SelectObject(probe.Dc, old);
  int32_t w = size.cx > 0 ? size.cx : 1, h = tm.tmAscent + tm.tmDescent > 0 ? tm.tmAscent + tm.tmDescent : 1;
  // The font's ascent, not the digit's own height, so the ten digits share one baseline.
  ascent = tm.tmAscent;

  TXif view(w, h, true);
  view.FillBox(0, 0, w - 1, h - 1, 0x00FFFFFF);
  old = SelectObject(view.Dc, f);
  SetBkMode(view.Dc, TRANSPARENT);
  SetTextColor(view.Dc, 0);
  TextOutA(view.Dc, 0, 0, &digit, 1);
  // GDI may batch its drawing; flush it before the pixels are read.
  GdiFlush();
  SelectObject(view.Dc, old);
  DeleteObject(f);

  TRgbPicture pic;
  pic.Width = w;
  pic.Height = h;
  pic.Pixels.resize(static_cast<size_t>(w) * h);
  pic.Alpha.resize(pic.Pixels.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = view.PixelAt(x, y);
      // Coverage from the darkest channel: black text on white.
      uint32_t c = std::min({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
      // White paper gives alpha 0 and full black 255; an edge pixel whose darkest channel is 64
      // gives 191.
      size_t i = static_cast<size_t>(y) * w + x;
      pic.Pixels[i] = s.DigitColour;
      pic.Alpha[i] = static_cast<uint8_t>(255 - c);
    }
  (void)matte;
  return pic;
}

int32_t AddDigitPictures(TPictureTable &table, const TBookSettings &s) {
  int32_t first = -1;
  for (char d = '0'; d <= '9'; ++d) {
    int32_t pos;
    if (!s.DigitsDir.empty()) {
      std::string rel = s.DigitsDir + "/" + std::string(1, d) + ".png";
      pos = table.AddFile(rel, {s.SettingsFile, s.LineOf("digits")}, -1, true, false);
    } else {
      int32_t ascent = 0;
      TRgbPicture pic = DrawDigit(d, s, table.Matte, ascent);
      Flatten(pic, table.Matte, true, s.KeyColour);
      std::string record;
      PutI32(record, ascent);
      PutU8(record, 0);
      record += PlainPictureForm(pic);
      pos = table.AddRecord(record, pic.Width, pic.Height);
    }
    // Only digit 0's position is kept for the caller, so the loop must start with it.
    if (first < 0) first = pos;
  }
  return first;
}
