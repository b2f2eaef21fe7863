// Layout: the document model into lines and pages, measured with the
// reader's own fonts, so that every stored line fits its column and every
// page's lines fit above the bottom band.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_document.h"
#include "authoring/typesetting/build_measure.h"
#include "authoring/common/build_settings.h"
#include "bookdata/outline.h"

#include <string>
#include <utility>
#include <vector>

struct TPictureInfo {
  int32_t Index = 0; // position in the image table
  int32_t Width = 0;
  int32_t Height = 0;
};

// Hands out the book's pictures by path, adding each once.
class TPictureSource {
public:
  virtual ~TPictureSource() = default;
  // The picture as it fits the column (or, with maxWidth, a narrower place:
  // a list item, a quotation, a table's cell), scaled down when larger.
  // maxWidth, maxHeight: the room it has, when less than the column and the
  // page (a table cell; a picture with its caption).
  virtual TPictureInfo Picture(const std::string &path, const TSourcePos &pos, int32_t maxWidth = 0,
                               int32_t maxHeight = 0) = 0;
  // The same picture standing `ascent` pixels above the baseline (a picture
  // taller than the text of its line is centred on the text).
  virtual TPictureInfo Raised(const TPictureInfo &pic, int32_t ascent) = 0;
  // A plain picture of one colour (pixel 0x00RRGGBB): the rules of tables.
  virtual TPictureInfo Rule(int32_t width, int32_t height, uint32_t colour) = 0;
};

struct TLayoutResult {
  std::vector<TBuiltPage> Pages;
  std::vector<std::pair<std::string, int32_t>> Anchors; // name, page, in anchor-number order
  std::vector<TOutlineEntry> Outline; // every heading, in reading order, with its page
};

// Lays out the whole book. Page 0 is the cover (no lines) when the book has
// a cover picture, otherwise a title page made from the settings.
// With a list of problems, links to missing anchors and repeated anchors are
// all listed there; without, the first is raised.
TLayoutResult LayOutBook(const TDocument &doc, const TBookSettings &settings, TMeasurer &measurer,
                         TPictureSource &pictures, bool coverPicture, TDiagnostics *problems = nullptr);

// The pixel height of a font size in points, as the reader creates fonts.
int32_t FontPixels(int32_t points);
