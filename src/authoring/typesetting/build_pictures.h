// The book's pictures: PNG files read, flattened onto the page colour and
// stored in the plain form or the HWL form.
#pragma once

#include "authoring/common/build_diagnostics.h"
#include "authoring/typesetting/build_layout.h"
#include "authoring/common/build_settings.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// A picture in memory: 0x00RRGGBB pixels, top row first.
struct TRgbPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Alpha; // empty when opaque
};

// Pictures of more pixels than this are refused before they are decoded.
constexpr int64_t MaxPicturePixels = 50000000;

// A picture file larger than this is refused before it is read.
constexpr int64_t MaxPictureFileBytes = 256ll << 20;

// Reads a PNG or JPEG file (a regular file of at most MaxPictureFileBytes);
// a missing or broken file is a BuildError naming it.
TRgbPicture ReadPicture(const std::string &path, const std::string &shownName, int line);
// The same from the file's bytes, told apart by their first bytes.
TRgbPicture DecodePicture(const std::string &bytes, const std::string &shownName, int line);

// The room a picture must fit (0: no limit), and its name for messages.
struct TPictureFit {
  int32_t Width = 0, Height = 0;
  std::string What;
};

// Partly transparent pixels mixed over the matte colour; fully transparent
// ones become the key colour when keyed, else the matte.
void Flatten(TRgbPicture &pic, uint32_t matte, bool keyed, uint32_t key);

// Stored picture forms (without the ascent and flag of the image record).
std::string PlainPictureForm(const TRgbPicture &pic);
// HWL form of the picture; outWidth/outHeight give the stored (padded) size.
std::string HwlPictureForm(const TRgbPicture &pic, int quality, int32_t &outWidth, int32_t &outHeight);

// The image table being built, in stored order.
class TPictureTable : public TPictureSource {
public:
  // With a list of problems, a picture of the text that cannot be used is
  // listed there and stands as an empty one, so that the build goes on.
  explicit TPictureTable(const TBookSettings &settings, TDiagnostics *problems = nullptr)
      : S(settings), Problems(problems) {}

  // Adds a stored image record made elsewhere; returns its position.
  int32_t AddRecord(const std::string &record, int32_t width, int32_t height);
  // Reads, flattens and stores a picture; returns its position. A picture
  // larger than fit is scaled down to it (a warning says so).
  int32_t AddFile(const std::string &relPath, const TSourcePos &pos, int32_t ascent, bool keyed, bool opaque,
                  const TPictureFit &fit = {});

  TPictureInfo Picture(const std::string &path, const TSourcePos &pos, int32_t maxWidth = 0,
                       int32_t maxHeight = 0) override;
  TPictureInfo Raised(const TPictureInfo &pic, int32_t ascent) override;
  TPictureInfo Rule(int32_t width, int32_t height, uint32_t colour) override;

  const std::vector<std::string> &Records() const { return Stored; }
  // Which form each stored picture took ("plain" or "hwl"), for the summary.
  const std::vector<std::string> &Forms() const { return FormOf; }
  uint32_t Matte = 0x00FFFFFF;

private:
  const TBookSettings &S;
  TDiagnostics *Problems;
  std::vector<std::string> Stored;
  std::vector<std::string> FormOf;
  std::vector<std::pair<int32_t, int32_t>> Sizes;
  std::map<std::tuple<std::string, int32_t, int32_t>, int32_t> ByPath; // by path and the width and height it fits
  std::map<std::string, std::pair<int32_t, int32_t>> Natural; // the pictures' own sizes, by path
  std::map<std::pair<int32_t, int32_t>, int32_t> RaisedByIndex;
  std::map<std::tuple<int32_t, int32_t, uint32_t>, int32_t> Rules;
};
