// tview: an off-screen picture of 32-bit pixels 0x00RRGGBB.
//
// Rows are stored bottom row first (the layout of a bottom-up DIB section),
// but every operation addresses (x, y) with y = 0 at the top. A view either
// owns a DIB section selected into a memory device context (so GDI can draw
// text into it and blit it to windows and printers) or is memory only.
//
// Block operations skip pixels that fall outside either view, so a caller
// may hand in any rectangle; only RowAt refuses a position outside the view.
#pragma once

#include "base/bigblock.h"
#include "platform/win32.h"

#include <cstdint>
#include <vector>

class tview {
public:
  tview() = default;
  tview(int32_t width, int32_t height, bool withDc);
  virtual ~tview();
  tview(const tview &) = delete;
  tview &operator=(const tview &) = delete;
  // Moving hands the pixels, bitmap and context over; the source becomes 0 x 0.
  tview(tview &&other) noexcept { Take(other); }
  tview &operator=(tview &&other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  // Releases the current pixels (if any) and allocates width x |height| anew.
  void Reallocate(int32_t width, int32_t height, bool withDc);
  // Gives back the pixels, the bitmap and the device context; the view is then 0 x 0.
  void Release();

  bool HasDc() const { return Dc != nullptr; }
  // Address of the top-left pixel of row y (row y = 0 is the last row in memory).
  uint32_t *Row(int32_t y) const { return Bits + static_cast<ptrdiff_t>(Height - 1 - y) * Width; }
  // Lets pending GDI drawing land in Bits before the pixels are touched directly.
  void Sync() const;

  // Points PixelCursor at pixel (x, y) and returns it; outside the view is a range error.
  uint32_t *RowAt(int32_t x, int32_t y);
  // Moves PixelCursor one row down the picture (one Stride lower in memory).
  uint32_t *StepDown();

  void FillAll(uint32_t pixel);
  void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel);

  void CopyTo(tview &dest, int32_t x, int32_t y) const;
  void CopyBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const;
  void KeyedCopyTo(tview &dest, int32_t x, int32_t y, uint32_t key) const;
  void KeyedBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, uint32_t key) const;
  // level 255 draws nothing, 0 is a keyed copy, otherwise a blend (see BlendRow).
  void BlendTo(tview &dest, int32_t x, int32_t y, uint32_t key, uint8_t level) const;
  void BlendBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, uint32_t key,
                    uint8_t level) const;
  // Fills this whole view from the block of source whose top-left is (x, y).
  void ExtractFrom(const tview &source, int32_t x, int32_t y);

  // Copies between this view and a device context (source copy). A memory-only
  // view goes through a temporary view that has a device context.
  void PaintTo(HDC dc, int32_t x, int32_t y) const;
  void GrabFrom(HDC dc, int32_t x, int32_t y);
  void StretchTo(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h) const;

  HBITMAP Bitmap = nullptr;
  HDC Dc = nullptr;
  uint32_t *Bits = nullptr;
  uint32_t *PixelCursor = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;

private:
  enum class TBlockMode { Copy, Keyed, Blend };
  void Block(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, TBlockMode mode,
             uint32_t key, uint8_t level) const;

  void Take(tview &other) noexcept;

  HGDIOBJ OldBitmap = nullptr;
  // A memory-only view's pixels, zeroed; a large view is mapped apart, so
  // it costs no pass of its own before it is drawn on.
  TBigBlock Memory;
};
