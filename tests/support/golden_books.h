// Small books laid out with the reader's own measuring, for the golden
// renders and the tool tests. Every book is built the same way on every run.
#pragma once

#include "authoring/output/records.h"
#include "authoring/output/bookwriter.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/paraclasses.h"
#include "render/surfaces.h"

#include "char_style.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace goldenbooks {

// One word or mark of a paragraph: the characters and their style.
struct TRun {
  std::string Text;
  uint16_t Style;
};

// Lays out paragraphs greedily into lines of a column, measuring with the
// style table as it stands (the book's styles must sit at their positions).
class TLayout {
public:
  explicit TLayout(int32_t column) : Column(column), Surface(16, 16) { SetActiveSurface(&Surface); }
  ~TLayout() { SetActiveSurface(nullptr); }

  // A paragraph of runs; words break at spaces. Justified paragraphs end
  // with a left-aligned last line.
  void Paragraph(TPage &page, const std::vector<TRun> &runs, uint8_t alignment, int32_t leftIndent = 0,
                 int32_t rightIndent = 0) {
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> words(1);
    std::vector<uint16_t> spaceStyle;
    for (const TRun &run : runs)
      for (unsigned char c : run.Text) {
        if (c == ' ') {
          spaceStyle.push_back(run.Style);
          words.emplace_back();
        } else {
          words.back().push_back({c, run.Style});
        }
      }
    const int32_t room = Column - leftIndent - rightIndent;
    std::vector<std::pair<uint16_t, uint16_t>> line;
    int32_t width = 0;
    for (size_t w = 0; w < words.size(); w++) {
      int32_t wordWidth = 0;
      for (auto &[code, style] : words[w]) wordWidth += Width(code, style);
      int32_t space = line.empty() ? 0 : Width(' ', spaceStyle[w - 1]);
      if (!line.empty() && width + space + wordWidth > room) {
        Emit(page, line, alignment, leftIndent, rightIndent);
        line.clear();
        width = 0;
        space = 0;
      }
      if (!line.empty()) line.push_back({' ', spaceStyle[w - 1]});
      line.insert(line.end(), words[w].begin(), words[w].end());
      width += space + wordWidth;
    }
    if (!line.empty()) Emit(page, line, alignment == AlignJustify ? uint8_t(AlignLeft) : alignment, leftIndent, rightIndent, true);
  }

  // A line of items as given (pictures, number fields, marks), one alignment.
  void Items(TPage &page, const std::vector<std::pair<uint16_t, uint16_t>> &items, uint8_t alignment,
             int32_t leftIndent = 0, int32_t rightIndent = 0) {
    Emit(page, items, alignment, leftIndent, rightIndent, true);
  }

  // Empty room of the given height.
  static void Gap(TPage &page, int32_t height) {
    auto line = std::make_unique<TLine>(AlignLeft);
    line->Height = line->Descent = height;
    page.Lines.push_back(std::move(line));
  }

private:
  int32_t Width(uint16_t code, uint16_t style) {
    TViewItem item(code, style);
    return item.ItemWidth();
  }
  void Emit(TPage &page, const std::vector<std::pair<uint16_t, uint16_t>> &items, uint8_t alignment, int32_t left,
            int32_t right, bool last = false) {
    auto line = std::make_unique<TLine>(alignment);
    line->LeftIndent = left;
    line->RightIndent = right;
    int32_t ascent = 0, descent = 0;
    for (auto &[code, style] : items) {
      auto item = std::make_unique<TViewItem>(code, style);
      const uint8_t kind = StyleKind(style);
      if (kind == skCharacter || style == PresetNumberField) {
        ascent = std::max(ascent, StyleAt(style).MeasuredAscent());
        descent = std::max(descent, StyleAt(style).MeasuredDescent());
      } else if (kind == skImage || kind == skImgChar) {
        TImageItem &image = ImageAt(code);
        ascent = std::max(ascent, image.ImageAscent);
        descent = std::max(descent, image.PictureHeight() - image.ImageAscent);
      }
      line->Items.push_back(std::move(item));
    }
    line->MeasureWidth();
    line->Ascent = ascent;
    line->Descent = descent + 2;
    line->Height = line->Ascent + line->Descent;
    (void)last;
    page.Lines.push_back(std::move(line));
  }

  int32_t Column;
  TSurface Surface;
};

// A picture made by a function of (x, y).
inline TXif Picture(int32_t w, int32_t h, const std::function<uint32_t(int, int)> &pixel) {
  TXif v(w, h, false);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) v.PutPixel(x, y, pixel(x, y));
  return v;
}

// Ten digit pictures 7 x 9: a blocky seven-segment figure on white (the key).
inline void AddDigits(TBookContent &book, std::vector<TXif> &pictures) {
  static const uint8_t segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  for (int d = 0; d < 10; d++) {
    uint8_t s = segments[d];
    pictures.push_back(Picture(7, 9, [s](int x, int y) {
      bool on = false;
      if (y == 0) on = s & 0x01;                            // top
      if (y == 4) on = on || (s & 0x40);                    // middle
      if (y == 8) on = on || (s & 0x08);                    // bottom
      if (x == 6 && y <= 4) on = on || (s & 0x02);          // upper right
      if (x == 6 && y >= 4) on = on || (s & 0x04);          // lower right
      if (x == 0 && y >= 4) on = on || (s & 0x10);          // lower left
      if (x == 0 && y <= 4) on = on || (s & 0x20);          // upper left
      return on ? 0x00303030u : 0x00FFFFFFu;
    }));
  }
  (void)book;
}

// Names of the golden books, in the order of AllBooks. Naming the tests needs
// no book built (building one fills the process-wide tables).
inline const char *GoldenBookName(size_t i) {
  static const char *const names[] = {"single", "spread"};
  return names[i];
}

struct TGoldenBook {
  std::string Name;
  TBookContent Content;
  std::vector<int32_t> Views; // pages whose views are rendered
};

// The styles of a book: presets, then the given ones; the table is left
// holding them at the same positions (5, 6, ...).
inline std::vector<std::string> InstallStyles(const std::vector<TStyle> &own) {
  ResetStyles();
  std::vector<std::string> out;
  for (int i = 0; i < PresetCount; i++) out.push_back(EncodeStyle(StyleAt(i)));
  for (const TStyle &s : own) {
    AddStyle(s);
    out.push_back(EncodeStyle(s));
  }
  return out;
}

using renderfixture::CharStyle;

inline void AddPictures(TBookContent &book, std::vector<TXif> &pictures, const std::vector<int32_t> &ascents) {
  ClearImages();
  for (size_t i = 0; i < pictures.size(); i++) {
    int32_t ascent = i < ascents.size() ? ascents[i] : pictures[i].Height;
    book.Images.push_back(EncodeImageRecord(pictures[i], ascent));
    auto copy = std::make_unique<TXif>(pictures[i].Width, pictures[i].Height, false);
    pictures[i].CopyTo(*copy, 0, 0);
    AddImage(std::move(copy), ascent);
  }
}

const char *const Prose =
    "The reader never breaks lines: every page arrives laid out, line by line, and the reader only measures the "
    "items with its own fonts, applies the alignment of each line and draws. Full justification widens the spaces "
    "one pixel at a time, from left to right, pass after pass, until the line fills its column exactly.";

// A book shown one page at a time: cover, a page of mixed text and pictures,
// a page with its own background and the page-number footer.
inline TGoldenBook SingleBook() {
  TGoldenBook g;
  g.Name = GoldenBookName(0);
  TBookContent &b = g.Content;
  TBookHeader::SetShortText(b.Header.Title, "Golden Single");
  TBookHeader::SetShortText(b.Header.Author, "Quorlin Tests");
  b.Header.ViewWidth = 260;
  b.Header.ViewHeight = 300;
  b.Header.LeftMargin = 16;
  b.Header.TopMargin = 14;
  b.Header.RightOffset = 14; // column 230
  b.Header.BottomBand = 24;
  b.Header.ImageLevel = 0;
  b.Header.KeyColor[0] = b.Header.KeyColor[1] = b.Header.KeyColor[2] = 0xFF;
  b.Entries = {{"locale", EncodeLocale({"Publisher"}, {"Publisher"})}};

  // Pictures: 0-9 digits, 10 cover, 11 inline picture, 12 small link picture, 13 own background.
  std::vector<TXif> pictures;
  AddDigits(b, pictures);
  pictures.push_back(Picture(180, 150, [](int x, int y) {
    uint32_t r = 40 + x, g = 60 + y, bl = 160;
    if ((x / 20 + y / 20) % 2) bl = 200;
    return (r << 16) | (g << 8) | bl;
  }));
  pictures.push_back(Picture(30, 18, [](int x, int y) { return (x + y) % 6 < 3 ? 0x00C04020u : 0x00F0C060u; }));
  pictures.push_back(Picture(12, 12, [](int x, int y) {
    int dx = x - 6, dy = y - 6;
    return dx * dx + dy * dy <= 25 ? 0x002060D0u : 0x00FFFFFFu;
  }));
  pictures.push_back(Picture(8, 8, [](int x, int y) { return (x + y) % 8 == 0 ? 0x00E0E8F0u : 0x00F8F8FFu; }));
  AddPictures(b, pictures, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 150, 14, 10, 8});
  b.Header.DigitBase = 0;
  b.Header.CoverImage = 10;
  b.Header.BackgroundImage = -1;

  // Styles 5 body, 6 heading, 7 link, 8 italic, 9 image link.
  TStyle imageLink(skImage);
  imageLink.Link = "#second";
  b.Styles = InstallStyles({CharStyle(9, 0, 0x00202020), CharStyle(12, ffBold, 0x00602010),
                            CharStyle(9, ffUnderline, 0x00C03000, "#second"), CharStyle(9, ffItalic, 0x00404040),
                            imageLink});
  b.Anchors = {{"first", 1}, {"second", 2}};

  TLayout layout(230);
  TPage cover;
  TPage text;
  layout.Paragraph(text, {{"Golden Pages", 6}}, AlignCentre);
  layout.Paragraph(text, {{Prose, 5}}, AlignJustify);
  layout.Paragraph(text, {{"See ", 5}, {"the second page", 7}, {" for more, or the note ", 5}, {"in italics.", 8}}, AlignLeft);
  layout.Items(text, {{'P', 5}, {'.', 5}, {' ', 5}, {0, PresetNumberField}, {' ', 5}, {11, PresetImage}, {' ', 5},
                      {12, 9}, {CodeGap, 5}, {'e', 5}, {'n', 5}, {'d', 5}},
               AlignLeft);
  layout.Paragraph(text, {{"Set to the right.", 8}}, AlignRight, 0, 20);
  TPage second;
  second.Background = 13;
  layout.Paragraph(second, {{"Second page", 6}}, AlignCentre);
  layout.Paragraph(second, {{Prose, 5}}, AlignJustify, 20, 10);
  layout.Paragraph(second, {{"Indented and centred between its indents.", 8}}, AlignCentre, 40, 0);
  b.Pages = {EncodePageRecord(cover), EncodePageRecord(text), EncodePageRecord(second)};
  g.Views = {0, 1, 2};
  return g;
}

// A book of facing pages from page 1 on, with a tiled background, a spine
// line and image-characters blended into the page.
inline TGoldenBook SpreadBook() {
  TGoldenBook g;
  g.Name = GoldenBookName(1);
  TBookContent &b = g.Content;
  TBookHeader::SetShortText(b.Header.Title, "Golden Spread");
  b.Header.ViewWidth = 400;
  b.Header.ViewHeight = 200;
  b.Header.LeftMargin = 14;
  b.Header.TopMargin = 12;
  b.Header.RightOffset = 216; // column 170: two pages
  b.Header.BottomBand = 22;
  b.Header.ImageLevel = 90;
  b.Header.KeyColor[0] = b.Header.KeyColor[1] = b.Header.KeyColor[2] = 0xFF;
  b.Header.FirstSpreadPage = 1;
  b.Header.DividerLine = 1;
  b.Header.DividerColour = 0x00A08060;
  b.Entries = {{"locale", EncodeLocale({"Publisher"}, {"Publisher"})}};

  // Pictures: 0-9 digits, 10 background tile, 11 image-character.
  std::vector<TXif> pictures;
  AddDigits(b, pictures);
  pictures.push_back(Picture(24, 16, [](int x, int y) {
    uint32_t v = 0xF4 - (x % 24) / 3 - (y % 16) / 4;
    return (v << 16) | (v << 8) | (v - 12);
  }));
  pictures.push_back(Picture(14, 14, [](int x, int y) {
    return (x > 2 && x < 11 && y > 2 && y < 11) ? 0x00A02040u : 0x00FFFFFFu;
  }));
  AddPictures(b, pictures, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 11});
  b.Header.DigitBase = 0;
  b.Header.CoverImage = -1;
  b.Header.BackgroundImage = 10;

  b.Styles = InstallStyles(
      {CharStyle(8, 0, 0x00101010), CharStyle(11, ffBold | ffItalic, 0x00203080), CharStyle(8, ffStrikeOut, 0x00800000)});
  b.Anchors = {{"start", 0}};

  TLayout layout(170);
  std::vector<TPage> pages(5);
  layout.Paragraph(pages[0], {{"Alone before the spreads", 6}}, AlignCentre);
  layout.Paragraph(pages[0], {{Prose, 5}}, AlignJustify);
  for (int p = 1; p < 5; p++) {
    layout.Paragraph(pages[p], {{"Page " + std::to_string(p), 6}}, p % 2 ? AlignLeft : AlignRight);
    layout.Items(pages[p], {{11, PresetImgChar}, {' ', 5}, {'M', 5}, {'a', 5}, {'r', 5}, {'k', 5}, {' ', 5}, {11, PresetImgChar}},
                 AlignCentre);
    layout.Paragraph(pages[p], {{Prose, 5}}, AlignJustify);
    layout.Paragraph(pages[p], {{"struck through", 7}}, AlignLeft);
  }
  for (auto &p : pages) b.Pages.push_back(EncodePageRecord(p));
  g.Views = {0, 1, 3};
  return g;
}

inline std::vector<TGoldenBook> AllBooks() { return {SingleBook(), SpreadBook()}; }

} // namespace goldenbooks
