// Inside the graphics half: the objects behind HDC, HBITMAP, HFONT and
// HBRUSH handles. A handle is the object's address; every entry point
// checks it against the set of live objects, so a stale or foreign handle
// fails like it does on Windows instead of touching freed memory.
#pragma once

#include "platform/emulation/dc_internal.h"
#include "platform/win32/wingdi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qplat::fonts {
class FontInstance;
}

namespace qplat::gdi {

enum class ObjKind : uint8_t { Bitmap = 1, Font, Brush };

struct Object {
  explicit Object(ObjKind kind) : Kind(kind) {}
  virtual ~Object() = default;
  ObjKind Kind;
  bool Stock = false;
  // DeleteObject on an object that a DC still holds frees it when the
  // last DC lets go of it.
  bool DeletePending = false;
  int SelectCount = 0;
};

struct BitmapObj : Object {
  BitmapObj() : Object(ObjKind::Bitmap) {}
  int Width = 0;
  int Height = 0;
  bool TopDown = false;
  std::vector<uint32_t> Pixels; // Width * Height words, in DIB row order
  PixelTarget Target() {
    PixelTarget t;
    t.width = Width;
    t.height = Height;
    if (Pixels.empty()) return t;
    if (TopDown) {
      t.pixels = Pixels.data();
      t.stride = Width;
    } else {
      t.pixels = Pixels.data() + static_cast<ptrdiff_t>(Height - 1) * Width;
      t.stride = -static_cast<ptrdiff_t>(Width);
    }
    return t;
  }
};

struct FontObj : Object {
  FontObj() : Object(ObjKind::Font) {}
  LOGFONTA Log{};
  std::shared_ptr<fonts::FontInstance> Instance; // resolved on first use
};

struct BrushObj : Object {
  BrushObj() : Object(ObjKind::Brush) {}
  COLORREF Color = 0;
};

struct DcObj {
  DcKind Kind = DcKind::Memory;
  std::shared_ptr<DeviceHooks> Hooks; // device DCs only
  BitmapObj *Bitmap = nullptr;        // memory DCs only
  FontObj *Font = nullptr;
  COLORREF TextColor = 0x000000;
  COLORREF BkColor = 0xFFFFFF;
  int BkMode = OPAQUE;
  int StretchMode = BLACKONWHITE;

  PixelTarget Target();
  // Tells a device that drawing touched the area (right/bottom exclusive).
  void Changed(int left, int top, int right, int bottom);
};

// Handle checks: nullptr when the handle is not a live object of that kind.
DcObj *AsDc(HDC hdc);
Object *AsObject(HGDIOBJ obj);
BitmapObj *AsBitmap(HGDIOBJ obj);
FontObj *AsFont(HGDIOBJ obj);

// The instance that draws the DC's selected font (stock font if none).
fonts::FontInstance &FontOf(DcObj &dc);

// Registers a new object and returns its handle.
HGDIOBJ Register(std::unique_ptr<Object> obj);

// Pixel words are 0x00RRGGBB, COLORREF values 0x00BBGGRR.
inline uint32_t PixelOfColor(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorOfPixel(uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Text is blended eight pixels at a time where the processor has AVX2;
// false keeps to the four-pixel SSE2 path (tests hold both to one rule).
void AllowWideTextBlend(bool allow);

// Fills the rectangle (right/bottom exclusive), clipped to the target.
void FillRectPixels(const PixelTarget &t, int left, int top, int right, int bottom, uint32_t pixel);

} // namespace qplat::gdi
