// Any text as the book maker's locale file: the interface texts the builder
// makes of it, packed into the "locale" entry and read back by the reader's
// text table. The texts or a BuildError, never a crash; what the builder
// writes the reader reads back whole.
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_locale.h"
#include "authoring/common/build_settings.h"

#include "authoring/output/bookwriter.h"
#include "bookdata/localetexts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 100000) return 0;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    TBookSettings s = ParseBookSettings("", "book", "book.txt");
    s.Codepage = (data[0] & 1) ? 1251 : 1252;
    const auto texts = LocaleTextsFrom(s, text, "locale.txt");
    strings keys, values;
    for (const auto &kv : texts) keys.push_back(kv.first), values.push_back(kv.second);
    LoadTexts(EncodeLocale(keys, values));
    const TTextTable &t = InterfaceTexts();
    if (t.Keys != keys || t.Texts != values) __builtin_trap();
  } catch (const BuildError &) {
  }
  return 0;
}
