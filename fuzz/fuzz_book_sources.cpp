// The book builder's source parsers: book.txt settings and Markdown into the
// document model. Faults must be BuildErrors, never crashes or hangs.
#include "../tools/quorlin-book/build_codepage.cpp"
#include "../tools/quorlin-book/build_markdown.cpp"
#include "../tools/quorlin-book/build_settings.cpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    if (data[0] & 1) {
      TBookSettings s = ParseBookSettings(text, "book", "book.txt");
      (void)s;
    } else {
      TDocument doc;
      ParseMarkdown(text, "t.md", "", (data[0] & 2) ? 1251 : 1252, doc);
    }
  } catch (const BuildError &) {
  }
  return 0;
}
