/*
 * Holds a rectangle of 32-bit pixels, either in a DIB section that GDI can draw on or in plain
 * memory, and moves pixels between such views and device contexts. Reallocate builds one kind or
 * the other, and Release returns the view to an empty state in which fills, copies and paints do
 * nothing. The copy, keyed and blend calls meet in Block, which clips once and then runs a row
 * routine on what is left. Rows lie bottom-up, so a lower row on screen has a lower address.
 */
#include "render/Views.h"

#include "base/errors.h"
#include "render/ViewAsm.h"

#include <algorithm>
#include <cstdlib>
#include <string>

tview::tview(int32_t width, int32_t height, bool withDc) { Reallocate(width, height, withDc); }

tview::~tview() { Release(); }

// Overwrites the handles without freeing them, so this view must hold nothing when it is called.
// The other view ends up empty, and its destructor then has nothing to delete.
void tview::Take(tview &other) noexcept {
  Bitmap = other.Bitmap;
  Dc = other.Dc;
  OldBitmap = other.OldBitmap;
  Memory = std::move(other.Memory);
  Bits = other.Bits;
  PixelCursor = other.PixelCursor;
  Width = other.Width;
  Height = other.Height;
  Stride = other.Stride;
  other.Bitmap = nullptr;
  other.Dc = nullptr;
  other.OldBitmap = nullptr;
  other.Bits = other.PixelCursor = nullptr;
  other.Width = other.Height = other.Stride = 0;
}

void tview::Release() {
  if (Dc) {
    GdiFlush();
    // The bitmap has to leave the context before DeleteObject, so the original one goes back in
    // first.
    if (OldBitmap) SelectObject(Dc, OldBitmap);
    if (Bitmap) DeleteObject(Bitmap);
    DeleteDC(Dc);
  }
  Memory = TBigBlock();
  Bitmap = nullptr;
  Dc = nullptr;
  OldBitmap = nullptr;
  Bits = nullptr;
  PixelCursor = nullptr;
  Width = Height = Stride = 0;
}

void tview::Reallocate(int32_t width, int32_t height, bool withDc) {
  // The old pixels go before the new size is checked. If a check or an allocation below throws,
  // the view is left empty with zero sizes.
  Release();
  if (width < 0) throw ERangeError("view width " + std::to_string(width));
  // The one negative height std::abs cannot turn positive in 32 bits. Other negative heights are
  // accepted and lose their sign.
  if (height == INT32_MIN) throw ERangeError("view height " + std::to_string(height));
  height = std::abs(height);
  int32_t stride = CheckedMul(width, 4);
  int32_t bytes = CheckedMul(stride, height);
  if (withDc) {
    Dc = CreateCompatibleDC(nullptr);
    if (!Dc) throw EQuorlin("cannot create a memory device context");
    // A zero-sized view with a context gets no bitmap, so Bits stays null.
    if (bytes > 0) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = height; // positive: bottom-up
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void *bits = nullptr;
      Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (!Bitmap || !bits) {
        // Freed by hand because the destructor does not run when the exception leaves the
        // constructor.
        DeleteDC(Dc);
        Dc = nullptr;
        Bitmap = nullptr;
        throw EQuorlin("cannot create a " + std::to_string(width) + " x " + std::to_string(height) + " bitmap");
      }
      OldBitmap = SelectObject(Dc, Bitmap);
      Bits = static_cast<uint32_t *>(bits);
    }
  } else if (bytes > 0) {
    Memory = TBigBlock::Zeroed(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    Bits = static_cast<uint32_t *>(Memory.Data());
  }
  Width = width;
  Height = height;
  Stride = stride;
  PixelCursor = Bits;
}

// GDI may batch its drawing, so pixels read or written directly before a flush could miss it or be
// overwritten by it. A view without a context has nothing to wait for.
void tview::Sync() const {
  if (Dc) GdiFlush();
}

// Also places the cursor that StepDown moves. It does not flush GDI, so call Sync first after
// drawing through the context.
uint32_t *tview::RowAt(int32_t x, int32_t y) {
  if (x < 0 || x >= Width || y < 0 || y >= Height)
    throw ERangeError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a " + std::to_string(Width) +
                      " x " + std::to_string(Height) + " view");
  PixelCursor = Row(y) + x;
  return PixelCursor;
}

uint32_t *tview::StepDown() {
  // One row down is Width pixels back in memory. Nothing checks the bottom edge, so the caller
  // must count the rows.
  PixelCursor -= Width;
  return PixelCursor;
}

void tview::FillAll(uint32_t pixel) {
  Sync();
  // Rows of 32-bit pixels have no padding, so the whole view is filled as one long row.
  if (Bits) FillRow(Bits, Width * Height, pixel);
}

// Both corners belong to the box. In a view 100 wide, x1 = -5 and x2 = 2 clip to 0 and 2, which
// makes 3 columns.
void tview::FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Width - 1);
  y2 = std::min(y2, Height - 1);
  if (x1 > x2 || y1 > y2) return;
  Sync();
  const int32_t count = x2 - x1 + 1;
  if (count <= 4) {
    // Thin boxes (frame and divider lines) in place: a call a row costs more
    // than its few pixels.
    for (int32_t y = y1; y <= y2; y++) {
      uint32_t *row = Row(y) + x1;
      for (int32_t i = 0; i < count; i++) row[i] = pixel;
    }
    return;
  }
  for (int32_t y = y1; y <= y2; y++) FillRow(Row(y) + x1, count, pixel);
}

void tview::Block(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, TBlockMode mode,
                  uint32_t key, uint8_t level) const {
  // Clip on both views, in 64 bits so that no position can overflow.
  int64_t dx = x, dy = y, ox = sx, oy = sy, bw = w, bh = h;
  // Cutting the left or top of one view shifts the start in the other by the same amount. With x =
  // -3, sx = -5 and w = 10, this line gives ox = -2 and bw = 7; the source step then gives dx = 2,
  // ox = 0 and bw = 5.
  if (dx < 0) { ox -= dx; bw += dx; dx = 0; }
  if (dy < 0) { oy -= dy; bh += dy; dy = 0; }
  if (ox < 0) { dx -= ox; bw += ox; ox = 0; }
  if (oy < 0) { dy -= oy; bh += oy; oy = 0; }
  // Must follow the four steps above, since the room left on the right and below is measured from
  // the final starts.
  bw = std::min({bw, int64_t(dest.Width) - dx, int64_t(Width) - ox});
  bh = std::min({bh, int64_t(dest.Height) - dy, int64_t(Height) - oy});
  if (bw <= 0 || bh <= 0) return;
  Sync();
  dest.Sync();
  const int32_t count = static_cast<int32_t>(bw);
  for (int64_t r = 0; r < bh; r++) {
    const uint32_t *from = Row(static_cast<int32_t>(oy + r)) + ox;
    uint32_t *to = dest.Row(static_cast<int32_t>(dy + r)) + dx;
    switch (mode) {
    case TBlockMode::Copy: CopyRow(to, from, count); break;
    case TBlockMode::Keyed: KeyedRow(to, from, count, key); break;
    case TBlockMode::Blend: BlendRow(to, from, count, key, level); break;
    }
  }
}

void tview::CopyTo(tview &dest, int32_t x, int32_t y) const { CopyBlockTo(dest, x, y, Width, Height, 0, 0); }

void tview::CopyBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) const {
  Block(dest, x, y, w, h, sx, sy, TBlockMode::Copy, 0, 0);
}

void tview::KeyedCopyTo(tview &dest, int32_t x, int32_t y, uint32_t key) const {
  KeyedBlockTo(dest, x, y, Width, Height, 0, 0, key);
}

void tview::KeyedBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                         uint32_t key) const {
  Block(dest, x, y, w, h, sx, sy, TBlockMode::Keyed, key, 0);
}

void tview::BlendTo(tview &dest, int32_t x, int32_t y, uint32_t key, uint8_t level) const {
  BlendBlockTo(dest, x, y, Width, Height, 0, 0, key, level);
}

void tview::BlendBlockTo(tview &dest, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                         uint32_t key, uint8_t level) const {
  // Level 255 leaves dest untouched, where the formula would darken it slightly: white would
  // become 254. Level 0 takes the source whole, so its fourth byte is copied too, while BlendRow
  // keeps that of dest.
  if (level == 255) return;
  Block(dest, x, y, w, h, sx, sy, level == 0 ? TBlockMode::Keyed : TBlockMode::Blend, key, level);
}

// This view's own size sets how much is taken. Pixels that fall outside the source keep their old
// values.
void tview::ExtractFrom(const tview &source, int32_t x, int32_t y) {
  source.CopyBlockTo(*this, 0, 0, Width, Height, x, y);
}

void tview::PaintTo(HDC dc, int32_t x, int32_t y) const {
  if (Width == 0 || Height == 0) return;
  if (Dc) {
    BitBlt(dc, x, y, Width, Height, Dc, 0, 0, SRCCOPY);
    return;
  }
  // GDI can copy only from a context, so a view in plain memory goes through a temporary one, at
  // the cost of a bitmap per call.
  tview temp(Width, Height, true);
  CopyTo(temp, 0, 0);
  BitBlt(dc, x, y, Width, Height, temp.Dc, 0, 0, SRCCOPY);
}

void tview::GrabFrom(HDC dc, int32_t x, int32_t y) {
  if (Width == 0 || Height == 0) return;
  if (Dc) {
    BitBlt(Dc, 0, 0, Width, Height, dc, x, y, SRCCOPY);
    // Makes the grabbed pixels present in Bits before anyone reads them directly. In the path
    // below, the Sync inside Block does this for temp.
    GdiFlush();
    return;
  }
  tview temp(Width, Height, true);
  BitBlt(temp.Dc, 0, 0, Width, Height, dc, x, y, SRCCOPY);
  temp.CopyTo(*this, 0, 0);
}

// The scaling quality comes from the stretch mode set on the target dc, which this method leaves
// as it finds it.
void tview::StretchTo(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h) const {
  if (Width == 0 || Height == 0) return;
  if (Dc) {
    StretchBlt(dc, x, y, w, h, Dc, 0, 0, Width, Height, SRCCOPY);
    return;
  }
  tview temp(Width, Height, true);
  CopyTo(temp, 0, 0);
  StretchBlt(dc, x, y, w, h, temp.Dc, 0, 0, Width, Height, SRCCOPY);
}
