// TXif: the view the program instantiates. Adds pixel access, frames, the
// mirror, and loading the book's two picture forms (plain bzip2 pixels and
// the "HWL" wavelet coding).
#pragma once

#include "render/Views.h"

#include <string>

class TFile;

// Upper bound of the pixel bytes of one stored picture (8192 x 8192).
constexpr int32_t MaxPictureBytes = 256 * 1024 * 1024;
// bzip2 expands at most about 46 MB per block of some 33 bytes (about
// 1.4 million to one); anything claiming more per compressed byte is not a picture.
constexpr int64_t MaxBzip2Expansion = 1500000;

class TXif : public tview {
public:
  TXif() = default;
  TXif(int32_t width, int32_t height, bool withDc) : tview(width, height, withDc) {}
  TXif(TXif &&) noexcept = default;
  TXif &operator=(TXif &&) noexcept = default;

  // Pixel (x, y); 0 outside the view. PutPixel outside the view does nothing.
  uint32_t PixelAt(int32_t x, int32_t y) const;
  void PutPixel(int32_t x, int32_t y, uint32_t pixel);
  // One-pixel frame: columns x1 and x2 from y1 to y2, rows y1 and y2 from x1 to x2.
  void OutlineBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel);
  // Reverses every row in place.
  void MirrorHorizontally();

  // Reads one stored picture (either form) from the stream into this view.
  void LoadImage(TFile &stream);
  // The same in two steps: the stored bytes of one picture, read from the
  // stream, and their decoding (which needs no stream, so pictures can be
  // decoded side by side).
  struct TStored {
    bool Hwl = false;
    int32_t Width = 0, Height = 0; // plain form
    std::string Data;              // the HWL string, or the plain form's bzip2 stream
    // The pixels it announces (for HWL its header's, 0 without one).
    uint64_t Pixels() const;
  };
  static TStored ReadStored(TFile &stream);
  void LoadStored(const TStored &stored);
  // Decodes "HWL" data into this view, which becomes memory only.
  void LoadHwl(const std::string &data);
  // Unpacks plain-form pixel data (bottom row first) of a width x height picture.
  void LoadPlain(int32_t width, int32_t height, const std::string &compressed);
};
