// Small crafted books for the book-data and tool tests.
#pragma once

#include "authoring/output/records.h"
#include "authoring/output/bookwriter.h"
#include "render/bookstyle.h"
#include "render/paraclasses.h"

#include <memory>
#include <string>

namespace fixture {

// A page with one line of the given characters in style 5.
inline std::string PageOf(const std::string &text, int16_t background = -1) {
  TPage page;
  page.Background = background;
  auto line = std::make_unique<TLine>(AlignLeft);
  line->Width = 10 * static_cast<int32_t>(text.size());
  line->Height = 20;
  line->Ascent = 15;
  line->Descent = 5;
  for (char c : text) line->Items.push_back(std::make_unique<TViewItem>(static_cast<uint8_t>(c), 5));
  page.Lines.push_back(std::move(line));
  return EncodePageRecord(page);
}

inline std::string CharacterStyle(const std::string &face, int32_t size, uint32_t color, const std::string &link = "") {
  TStyle s(skCharacter);
  s.Font.SetName(face);
  s.Font.Size = size;
  s.Font.Color = color;
  s.Link = link;
  return EncodeStyle(s);
}

// The five presets as a book stores them, then one character style.
inline std::vector<std::string> BookStyles() {
  std::vector<std::string> styles;
  for (uint8_t kind : {skNone, skImage, skImgChar, skNone, skNone}) styles.push_back(EncodeStyle(TStyle(kind)));
  styles.push_back(CharacterStyle("Arial", 12, 0x000080));
  return styles;
}

// A single-page book of n pages ("page 0", "page 1", ...) with interface
// texts, two anchors and the presets plus one style.
inline TBookContent SmallBook(int pages = 3) {
  TBookContent b;
  TBookHeader::SetShortText(b.Header.Title, "Small Book");
  TBookHeader::SetShortText(b.Header.Author, "A. Writer");
  TBookHeader::SetShortText(b.Header.Publisher, "Press");
  TBookHeader::SetShortText(b.Header.Edition, "First");
  b.Header.ViewWidth = 400;
  b.Header.ViewHeight = 500;
  b.Header.LeftMargin = 20;
  b.Header.TopMargin = 30;
  b.Header.RightOffset = 20;
  b.Header.BottomBand = 40;
  b.Header.ImageLevel = 255;
  b.Entries = {{"locale", EncodeLocale({"dlg_ok", "dlg_cancel"}, {"Ok", "Cancel"})},
               {"pageturn_animation", "no"},
               {"anix", "5"}};
  for (int i = 0; i < pages; i++) b.Pages.push_back(PageOf("page " + std::to_string(i)));
  b.Anchors = {{"start", 0}, {"end", pages - 1}};
  b.Styles = BookStyles();
  return b;
}

} // namespace fixture
