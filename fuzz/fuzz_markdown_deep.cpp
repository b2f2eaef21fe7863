// Markdown sources where nesting runs deep: block quotes, lists, emphasis
// and links inside one another, into the document model and laid out.
// Faults must be BuildErrors or listed problems, never crashes or hangs.
// Inputs of up to 8 KB (thousands of levels) are parsed, those of up to
// 1 KB also laid out: the fuzzer runs thousands a second, where whole books
// ran a few (size is the hostile-sources tests' matter).
#include "authoring/sources/build_markdown.h"
#include "authoring/typesetting/build_layout.h"
#include "authoring/common/build_settings.h"

#include <cstddef>
#include <cstdint>

namespace {

// Pictures of a size taken from the name's length, without files.
class TDeepPictures : public TPictureSource {
public:
  TPictureInfo Picture(const std::string &path, const TSourcePos &, int32_t, int32_t) override {
    int32_t side = static_cast<int32_t>(8 + (path.size() * 37) % 300);
    return {1, side, side / 2 + 1};
  }
  TPictureInfo Raised(const TPictureInfo &pic, int32_t) override { return pic; }
  TPictureInfo Rule(int32_t width, int32_t height, uint32_t) override { return {1, width, height}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    TBookSettings s = ParseBookSettings("", "book", "book.txt");
    s.Codepage = (data[0] & 2) ? 1251 : 1252;
    TDocument doc;
    TDiagnostics problems;
    ParseMarkdown(text, "t.md", "", s.Codepage, doc, problems);
    FinishDocument(doc, "Notes");
    // Laying out is the slow part: small inputs only.
    if (size <= 1024) {
      TMeasurer measurer(8, 8); // measures only: a small surface costs nothing per input
      TDeepPictures pictures;
      LayOutBook(doc, s, measurer, pictures, (data[0] & 1) != 0, &problems);
    }
  } catch (const BuildError &) {
  }
  return 0;
}
