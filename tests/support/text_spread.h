// A spread full of justified text with pictures: two facing pages of about
// 40 lines of 60 characters, for the benchmark and the text-call count.
#pragma once

#include "authoring/output/records.h"
#include "golden_books.h"

#include <string>

namespace textspread {

// Makes a book in memory from a fixed word list, so the same text comes out on each run. Book()
// sets up the header, the pictures and the styles first, then lays out four pages whose items name
// those pictures and styles by number. The order in which pictures are pushed therefore fixes the
// codes used in the text loop.
const char *const Words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed",
                             "do", "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna",
                             "aliqua", "enim", "ad", "minim", "veniam", "quis", "nostrud", "exercitation"};

// Styles 5 body, 6 bold lead-in. Every fourth line starts with a bold word;
// every tenth line carries an image-character and every page a picture.
inline goldenbooks::TGoldenBook Book(int linesPerPage = 40) {
  using namespace goldenbooks;
  TGoldenBook g;
  g.Name = "text-spread";
  TBookContent &b = g.Content;
  TBookHeader::SetShortText(b.Header.Title, "Text Spread");
  b.Header.ViewWidth = 864;
  b.Header.ViewHeight = 600;
  b.Header.LeftMargin = 30;
  b.Header.TopMargin = 30;
  // The right column runs from 462 to 462 + 372 = 834, which leaves 30 of the 864 view width, the
  // same as LeftMargin.
  b.Header.RightOffset = 462; // column 372
  b.Header.BottomBand = 45;
  b.Header.ImageLevel = 40;
  b.Header.KeyColor[0] = b.Header.KeyColor[1] = b.Header.KeyColor[2] = 0xFF;
  b.Header.FirstSpreadPage = 1;
  b.Header.DividerLine = 1;
  b.Header.DividerColour = 0x00806040;
  b.Entries = {{"locale", EncodeLocale({"Publisher"}, {"Publisher"})}};
  std::vector<TXif> pictures;
  AddDigits(b, pictures);
  pictures.push_back(Picture(40, 30, [](int x, int y) { return ((x ^ y) & 4) ? 0x00406080u : 0x00C0A060u; }));
  pictures.push_back(Picture(10, 10, [](int x, int y) { return (x + y) % 3 ? 0x00802020u : 0x00FFFFFFu; }));
  pictures.push_back(Picture(48, 48, [](int x, int y) { return 0x00F8F4E8u - ((x + y) % 7); }));
  // One number per picture: ten for the digits, then three for the pictures pushed above. Those
  // three get the indexes 10, 11 and 12, which the items below and BackgroundImage rely on.
  AddPictures(b, pictures, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 24, 8, 0});
  b.Header.DigitBase = 0;
  b.Header.CoverImage = -1;
  b.Header.BackgroundImage = 12;
  b.Styles = InstallStyles({CharStyle(8, 0, 0x00202020), CharStyle(8, ffBold, 0x00101060)});

  TLayout layout(372);
  // A fixed seed keeps the text the same between runs, so counts and timings can be compared. The
  // unsigned product wraps on overflow, which is well defined, and next() yields 0 to 32767.
  unsigned seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::vector<TPage> pages(4);
  for (TPage &page : pages) {
    for (int l = 0; l < linesPerPage; l++) {
      std::vector<std::pair<uint16_t, uint16_t>> items;
      if (l == 20) items.push_back({10, PresetImage});
      if (l % 10 == 5) items.push_back({11, PresetImgChar});
      size_t chars = 0;
      bool first = true;
      // Each word counts its letters plus one space, and the loop ends with the word that reaches
      // 60, so the longest word (12 letters) can bring the count to at most 72.
      while (chars < 60) {
        if (!items.empty()) items.push_back({' ', 5});
        std::string word = Words[next() % (sizeof Words / sizeof Words[0])];
        uint16_t style = first && l % 4 == 0 ? 6 : 5;
        for (char c : word) items.push_back({static_cast<uint8_t>(c), style});
        chars += word.size() + 1;
        first = false;
      }
      layout.Items(page, items, AlignJustify);
      TLine &line = *page.Lines.back();
      line.Descent -= 2; // tight lines: 40 of them fit the column
      line.Height -= 2;
    }
  }
  for (TPage &page : pages) b.Pages.push_back(EncodePageRecord(page));
  g.Views = {1};
  return g;
}

} // namespace textspread
