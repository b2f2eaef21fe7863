// Any byte string as an unpacked page record read as text, marked or not,
// with its characters' boxes and a search through it: a text whose sources
// and boxes match it, or one of the program's errors; never a crash or a hang.
#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"
#include "render/pagetext.h"
#include "render/paraclasses.h"
#include "render/surfaces.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
TSurface &Setup() {
  static TSurface *surface = [] {
    ResetStyles();
    for (int size : {8, 12}) {
      TStyle s(skCharacter);
      s.Font.SetName("Arial");
      s.Font.Size = size;
      AddStyle(s);
    }
    Anchors() = {{"a", 3}, {"b", 123456}};
    auto *s = new TSurface(120, 80);
    SetActiveSurface(s);
    return s;
  }();
  return *surface;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup();
  if (size < 2) return 0;
  TTextRules rules;
  rules.Marked = data[0] & 1;
  rules.CodePage = 1250 + data[0] % 9;
  const int32_t count = int8_t(data[1]);
  const std::string record(reinterpret_cast<const char *>(data + 2), size - 2);
  TTextLines lines;
  bool whole = true;
  try {
    DecodeTextLines(record, lines);
  } catch (const EQuorlin &) {
    whole = false;
  }
  const TPageText text = PageText(lines, rules, count);
  if (text.Source.size() != text.Text.size()) __builtin_trap();
  TFoldedText folded;
  FoldText(text.Text, folded);
  if (folded.At.size() != folded.Folded.size()) __builtin_trap();
  const std::u32string query = FoldQuery(text.Text.substr(0, 40));
  for (const TTextMatch &m : FindInText(folded, query))
    if (size_t(m.Start) + m.Length > text.Text.size()) __builtin_trap();
  // The boxes of the same record decoded as the page model.
  TMemFile stream(record);
  TPage page;
  try {
    page.DecodeRecord(stream);
    TTextLines same;
    TextLinesOf(page, same);
    const TPageText t = PageText(same, rules, count);
    if (whole && t.Text != text.Text) __builtin_trap();
    if (PageTextBoxes(page, t, 3, 4, 100).size() != t.Text.size()) __builtin_trap();
  } catch (const EQuorlin &) {
  }
  return 0;
}
