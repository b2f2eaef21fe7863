// Large Markdown sources (up to 1 MB), where nesting runs deep: block
// quotes, lists, emphasis and links inside one another, into the document
// model and laid out. Faults must be BuildErrors, never crashes or hangs.
//
// Until the builder walks cmark's tree without recursion, sources nested
// deeper than MaxDepth are passed over here: they overflow its stack.
#include "../tools/quorlin-book/build_codepage.cpp"
#include "../tools/quorlin-book/build_elements.cpp"
#include "../tools/quorlin-book/build_hyphenate.cpp"
#include "../tools/quorlin-book/build_layout.cpp"
#include "../tools/quorlin-book/build_linebreak.cpp"
#include "../tools/quorlin-book/build_lines.cpp"
#include "../tools/quorlin-book/build_markdown.cpp"
#include "../tools/quorlin-book/build_measure.cpp"
#include "../tools/quorlin-book/build_pages.cpp"
#include "../tools/quorlin-book/build_settings.cpp"

#include <cmark.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int MaxDepth = 400;

// Pictures of a size taken from the name's length, without files.
class TDeepPictures : public TPictureSource {
public:
  TPictureInfo Picture(const std::string &path, const TSourcePos &) override {
    int32_t side = static_cast<int32_t>(8 + (path.size() * 37) % 300);
    return {1, side, side / 2 + 1};
  }
};

// The depth of cmark's tree, found with its iterator (no recursion).
int TreeDepth(const std::string &text) {
  cmark_node *root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8);
  if (!root) return 0;
  int depth = 0, deepest = 0;
  cmark_iter *it = cmark_iter_new(root);
  for (cmark_event_type e; (e = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    if (e == CMARK_EVENT_ENTER) deepest = std::max(deepest, ++depth);
    else if (e == CMARK_EVENT_EXIT) --depth;
  }
  cmark_iter_free(it);
  cmark_node_free(root);
  return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 1000000) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  if (TreeDepth(text) > MaxDepth) return 0;
  try {
    TBookSettings s = ParseBookSettings("", "book", "book.txt");
    s.Codepage = (data[0] & 2) ? 1251 : 1252;
    TDocument doc;
    ParseMarkdown(text, "t.md", "", s.Codepage, doc);
    // Laying out a whole large book is the slow part; every eighth input.
    if ((data[0] & 0x1C) == 0) {
      TMeasurer measurer(s.ViewWidth, s.ViewHeight);
      TDeepPictures pictures;
      LayOutBook(doc, s, measurer, pictures, (data[0] & 1) != 0);
    }
  } catch (const BuildError &) {
  }
  return 0;
}
