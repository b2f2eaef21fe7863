// name = value texts, the conversions applied to their values, and the
// stored list and table forms.
#include "base/errors.h"
#include "bookdata/myclasses.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  ttable t;
  ParseSettings(text, t);
  ResetCursor(t);
  while (NextRow(t)) {
    std::string v = CurrentValue(t);
    TextToInt(v);
    TextToFlag(v);
    std::string pair = v;
    TextToInt(SplitAt(pair, ","));
    ValueOf(t, CurrentName(t));
  }
  try {
    std::string source = text;
    ttable stored;
    DecodeTable(source, stored);
    ValueOf(stored, "locale");
  } catch (const EQuorlin &) {
  }
  std::string copy = text;
  ReplaceAll("\r\n", "\n", copy);
  CountOf(text, "ab");
  return 0;
}
