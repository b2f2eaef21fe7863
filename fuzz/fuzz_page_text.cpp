// A page record's text, as find, copy and the screen readers take it: the
// record's lines decoded without the page model, their text in a code page
// (with or without the maker's marks), joined with the next page, folded
// and searched. A result or one of the program's errors, never a crash, a
// hang or a hit outside the text.
#include "base/errors.h"
#include "render/pagetext.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4 || size > 200000) return 0;
  static const int codepages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
  TTextRules rules;
  rules.CodePage = codepages[data[0] % 9];
  rules.Marked = data[1] & 1;
  const size_t queryLength = data[2] % 8;
  const std::string_view rest(reinterpret_cast<const char *>(data + 3), size - 3);
  const std::string_view query = rest.substr(0, queryLength);
  const std::string_view record = rest.substr(query.size());
  TTextLines lines;
  try {
    DecodeTextLines(record, lines);
  } catch (const EQuorlin &) {
    // The lines read before the damage stay: their text is still asked for.
  }
  for (const TTextLine &l : lines.Lines)
    if (uint64_t(l.First) + l.Count > lines.Items.size()) __builtin_trap();
  TPageText text = PageText(lines, rules, (data[1] & 2) ? -1 : int32_t(data[1] >> 2));
  if (text.Source.size() != text.Text.size()) __builtin_trap();
  TPageText whole = text;
  JoinPageText(whole, text, 1000);
  if (whole.Source.size() != whole.Text.size()) __builtin_trap();
  TFoldedText folded;
  FoldText(whole.Text, folded);
  if (folded.At.size() != folded.Folded.size()) __builtin_trap();
  for (uint32_t at : folded.At)
    if (at >= whole.Text.size()) __builtin_trap();
  const std::u32string q = FoldQuery(CodePageText(rules.CodePage, query));
  for (const TTextMatch &m : FindInText(folded, q, 64))
    if (m.Length == 0 || uint64_t(m.Start) + m.Length > folded.Folded.size()) __builtin_trap();
  (void)Utf8ToText(record.substr(0, 256));
  (void)whole.Utf8();
  return 0;
}
