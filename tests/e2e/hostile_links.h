// A book whose page 4 carries one line per outside link, the hostile ones
// first and one web address last, for the end-to-end link checks on Linux
// and under Wine; page 3 links to the anchor "target" on page 15.
#pragma once

#include "../app/reader_fixture.h"

#include <string>
#include <vector>

namespace hostile {

inline std::string LinkBook(const std::vector<std::string> &targets) {
  readertest::TBookOptions o;
  TBookContent b = readertest::MakeBook(o);
  TPage page;
  page.Background = -1;
  for (size_t i = 0; i < targets.size(); ++i) {
    const auto style = static_cast<uint16_t>(b.Styles.size());
    b.Styles.push_back(readertest::CharStyle(targets[i], o.FontSize));
    auto line = std::make_unique<TLine>(AlignLeft);
    for (char c : "link " + std::to_string(i)) line->Items.push_back(std::make_unique<TViewItem>(static_cast<uint8_t>(c), style));
    line->Height = 40; // well apart, for clicks
    line->Ascent = 30;
    page.Lines.push_back(std::move(line));
  }
  b.Pages[4] = EncodePageRecord(page);
  return WriteBook(b);
}

} // namespace hostile
