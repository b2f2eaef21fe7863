// The book's pictures: each with the distance from its top to the baseline of
// the line it stands on. One process-wide table, filled when a book is loaded;
// item codes of picture styles, the background and the digit pictures are
// positions in it.
#pragma once

#include "render/xif3.h"

#include <cstdint>
#include <memory>
#include <string>

class TFile;

struct TImageItem {
  std::unique_ptr<TXif> Picture = std::make_unique<TXif>();
  int32_t ImageAscent = 0;
  uint8_t ImageFlag = 0;
  // The stored picture not decoded yet (TPictureDecoding::WhenUsed); ImageAt
  // decodes it into Picture.
  std::unique_ptr<TXif::TStored> Pending;

  // Reads one stored image record: ascent, flag, picture.
  void ReadFrom(TFile &stream);
  int32_t PictureWidth() const;
  int32_t PictureHeight() const;
  // The picture drawn at a scale: itself at 1, else resized (key pixels kept
  // when key is given) and kept for the next call at the same scale.
  const TXif &PictureAt(double scale, const uint32_t *key);

  std::unique_ptr<TXif> ScaledPicture;
  double ScaledFor = 0;
  uint32_t ScaledKey = 0;
  bool ScaledKeyed = false;
};

// All pictures of a book together, decoded: a book of many large pictures
// packed into a few bytes must not take the machine's memory.
constexpr int64_t BookPictureBudget = int64_t(512) << 20;
// Bytes the pictures of the table take, decoded.
int64_t ImageTableBytes();

// Appends one image read from the stream; returns its position. A picture
// that would take the table past BookPictureBudget is refused (range error)
// before it is decoded.
int32_t AddImageFrom(TFile &stream);
// Appends a picture made elsewhere (built-in pictures, tests); returns its position.
int32_t AddImage(std::unique_ptr<TXif> picture, int32_t ascent, uint8_t flag = 0);
void ClearImages();
// The image at a position; a position outside the table is a range error.
// A picture still pending is decoded first; one that does not decode raises
// its error here (and again at the next call).
TImageItem &ImageAt(int32_t position);
int32_t ImageCount();
// When the pictures of an image block are decoded: all while the block is
// read (the reader, and the tool's commands that check a book), or each when
// ImageAt first hands it out, for a tool that draws a few views and needs
// only their pictures. Either way the records are read, and the budget
// checked, while the block is read.
enum class TPictureDecoding { AtLoad, WhenUsed };
void SetPictureDecoding(TPictureDecoding decoding);
// Pictures of an image block decoded one after another below this many
// pixels in all: side by side each decoder holds its own working memory
// (3.6 MB for a bzip2 stream), which would lift the reader's peak memory for
// a book of a few small pictures by more than it saves in time.
constexpr uint64_t ParallelPicturePixels = 1000000;

// Appends count images read from the stream, in order (decoded side by side).
void AddImagesFrom(TFile &stream, uint32_t count);
// Reads an image block: u32 count, then that many records.
void LoadImages(TFile &stream);
