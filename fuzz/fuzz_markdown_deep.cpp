// Large Markdown sources (up to 1 MB), where nesting runs deep: block
// quotes, lists, emphasis and links inside one another, into the document
// model and laid out. Faults must be BuildErrors or listed problems, never
// crashes or hangs.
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
  if (size == 0 || size > 1000000) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    TBookSettings s = ParseBookSettings("", "book", "book.txt");
    s.Codepage = (data[0] & 2) ? 1251 : 1252;
    TDocument doc;
    TDiagnostics problems;
    ParseMarkdown(text, "t.md", "", s.Codepage, doc, problems);
    FinishDocument(doc, "Notes");
    // Laying out a whole large book is the slow part; every eighth input.
    if ((data[0] & 0x1C) == 0) {
      TMeasurer measurer(s.ViewWidth, s.ViewHeight);
      TDeepPictures pictures;
      LayOutBook(doc, s, measurer, pictures, (data[0] & 1) != 0, &problems);
    }
  } catch (const BuildError &) {
  }
  return 0;
}
