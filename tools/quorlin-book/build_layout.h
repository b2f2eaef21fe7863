// Layout: the document model into lines and pages, measured with the
// reader's own fonts, so that every stored line fits its column and every
// page's lines fit above the bottom band.
#pragma once

#include "build_common.h"
#include "build_document.h"
#include "build_measure.h"
#include "build_settings.h"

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
  virtual TPictureInfo Picture(const std::string &path, const TSourcePos &pos) = 0;
};

struct TLayoutResult {
  std::vector<TBuiltPage> Pages;
  std::vector<std::pair<std::string, int32_t>> Anchors; // name, page, in anchor-number order
};

// Lays out the whole book. Page 0 is the cover (no lines) when the book has
// a cover picture, otherwise a title page made from the settings.
TLayoutResult LayOutBook(const TDocument &doc, const TBookSettings &settings, TMeasurer &measurer,
                         TPictureSource &pictures, bool coverPicture);

// The pixel height of a font size in points, as the reader creates fonts.
int32_t FontPixels(int32_t points);
