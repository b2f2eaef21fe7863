// The book builder's source side: book.txt settings, Markdown into the
// document model, and the layout of what parses. Faults must be BuildErrors,
// never crashes or hangs.
#include "authoring/sources/build_markdown.h"
#include "authoring/typesetting/build_layout.h"
#include "authoring/common/build_settings.h"

#include <cstddef>
#include <cstdint>

namespace {

// Pictures of a size taken from the name's length, without files.
class TFakePictures : public TPictureSource {
public:
  TPictureInfo Picture(const std::string &path, const TSourcePos &, int32_t, int32_t) override {
    int32_t side = static_cast<int32_t>(8 + (path.size() * 37) % 500);
    return {1, side, side / 2 + 1};
  }
  TPictureInfo Raised(const TPictureInfo &pic, int32_t) override { return pic; }
  TPictureInfo Rule(int32_t width, int32_t height, uint32_t) override { return {1, width, height}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 20000) return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    if (data[0] & 1) {
      TBookSettings s = ParseBookSettings(text, "book", "book.txt");
      (void)s;
    } else {
      TBookSettings s = ParseBookSettings("", "book", "book.txt");
      s.Codepage = (data[0] & 2) ? 1251 : 1252;
      s.Justify = (data[0] & 8) == 0;
      TDocument doc;
      TDiagnostics problems;
      ParseMarkdown(text, "t.md", "", s.Codepage, doc, problems);
      FinishDocument(doc, "Notes");
      if (data[0] & 4) {
        TMeasurer measurer(s.ViewWidth, s.ViewHeight); // a fresh style table each time
        TFakePictures pictures;
        LayOutBook(doc, s, measurer, pictures, (data[0] & 16) != 0, (data[0] & 32) ? &problems : nullptr);
      }
    }
  } catch (const BuildError &) {
  }
  return 0;
}
