/*
 * Measures text by having the renderer's own styles and items do it. The constructor resets the
 * shared style table, sets the font character set and installs a private surface as the active
 * one; the destructor puts back the last two, but not the styles. Style() hands out the table
 * positions that the width, ascent and descent calls take.
 */
#include "authoring/output/records.h"
#include "authoring/typesetting/build_measure.h"

#include "authoring/common/build_common.h"
#include "base/codepages.h"
#include "render/paraclasses.h"

TMeasurer::TMeasurer(int32_t surfaceWidth, int32_t surfaceHeight, int codepage) {
  // A fresh table: only the presets, exactly as the reader starts loading.
  ResetStyles();
  PreviousCharset = FontCharset();
  SetFontCharset(CharsetOfWindowsCodePage(codepage));
  Surface = std::make_unique<TSurface>(surfaceWidth, surfaceHeight);
  PreviousActive = ActiveSurface();
  SetActiveSurface(Surface.get());
}

TMeasurer::~TMeasurer() {
  // Runs before the Surface member is destroyed, so the active surface stops pointing at it first.
  SetActiveSurface(PreviousActive);
  SetFontCharset(PreviousCharset);
}

uint16_t TMeasurer::Style(const TStyleRequest &want) {
  TStyle style(want.Kind);
  style.Font.SetName(want.Face);
  style.Font.Flags = want.Flags;
  style.Font.Size = want.Size;
  style.Font.Color = want.Color;
  style.Link = want.Link;
  int32_t pos = FindStyle(style);
  // Looked up before the limit is tested, so a full table still serves the styles it holds.
  if (pos >= 0) return static_cast<uint16_t>(pos);
  if (StyleCount() >= MaxStyles)
    throw BuildError("the book needs more than " + std::to_string(MaxStyles) +
                     " different styles (each link target is a style of its own)");
  return static_cast<uint16_t>(AddStyle(style));
}

// Each style gets a row of 256 widths in which -1 means not measured yet; a width of 0 is
// therefore kept.
int32_t TMeasurer::CharWidth(uint16_t style, uint8_t code) {
  auto it = Widths.find(style);
  if (it == Widths.end()) {
    std::array<int16_t, 256> blank;
    blank.fill(-1);
    it = Widths.emplace(style, blank).first;
  }
  int16_t &w = it->second[code];
  if (w < 0) {
    TViewItem item(code, style);
    w = static_cast<int16_t>(item.ItemWidth());
  }
  return w;
}

int32_t TMeasurer::Ascent(uint16_t style) { return StyleAt(style).MeasuredAscent(); }
int32_t TMeasurer::Descent(uint16_t style) { return StyleAt(style).MeasuredDescent(); }

int32_t TMeasurer::NumberFieldWidth(uint16_t fontStyle) {
  // The item itself names only the preset, so the font must be selected on the surface before
  // ItemWidth is asked.
  Surface->SelectStyle(fontStyle);
  TViewItem item(0, PresetNumberField);
  return item.ItemWidth();
}

int32_t TMeasurer::TextWidth(uint16_t style, const std::string &text) {
  int32_t w = 0;
  for (unsigned char c : text) w += CharWidth(style, c);
  return w;
}

std::vector<std::string> TMeasurer::StyleRecords() const {
  std::vector<std::string> out;
  for (int32_t i = 0; i < StyleCount(); ++i) out.push_back(EncodeStyle(StyleAt(i)));
  return out;
}
