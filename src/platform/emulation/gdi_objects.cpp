// GDI objects and device contexts: DIB sections, memory DCs, stock objects,
// selection and deletion, device capabilities, pixel reads and DC modes.
#include "platform/emulation/printer.h"
#include "platform/emulation/gdi_internal.h"

#include "base/environment.h"
#include "platform/freetype/fontcache.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace qplat {

namespace {

// Size reported as HORZRES and VERTRES for DCs whose hooks give no answer of their own.
// SetScreenSize changes each side separately, so a zero or negative value keeps that side's
// previous size.
int ScreenW = 1280;
int ScreenH = 1024;

} // namespace

void SetScreenSize(int width, int height) {
  if (width > 0) ScreenW = width;
  if (height > 0) ScreenH = height;
}
int ScreenWidth() { return ScreenW; }

namespace {
int DisplayDpi = 96;
} // namespace

void SetScreenDpi(int dpi) {
  if (dpi > 0) DisplayDpi = dpi;
}

// Turns a scale factor into dots per inch, or 0 for no usable answer: "1.25" gives 120 and "1.1"
// gives 106 (105.6 rounded), while "125%" fails on its trailing character and "5" is out of range.
int DpiFromScaleText(const char *text) {
  if (text == nullptr || *text == '\0') return 0;
  char *end = nullptr;
  const double scale = std::strtod(text, &end);
  // The range test is negated as a whole so that a NaN, which strtod accepts and which fails both
  // comparisons, is rejected too.
  if (end == text || *end != '\0' || !(scale >= 1.0 && scale <= 4.0)) return 0;
  return static_cast<int>(std::lround(scale * 96));
}

// Read at every call, so that a test (or a program) set before the window
// opens is what the window sees.
int ScreenDpi() {
  // A valid scale in the environment wins over the value from SetScreenDpi, which serves only as
  // the fallback.
  const int asked = DpiFromScaleText(EnvValue(TEnvVar::Scale).c_str());
  return asked > 0 ? asked : DisplayDpi;
}
int ScreenHeight() { return ScreenH; }

} // namespace qplat

namespace qplat::gdi {

namespace {

// The addresses of live objects, open-addressed: a handle check is a probe
// or two (page drawing checks a few hundred handles a render), where a
// std::unordered_set divides by a prime for each.
template <typename T> class TLiveSet {
public:
  // Adding a pointer already present changes nothing. The probe therefore goes on past erased
  // slots to the first empty one before it decides that p is new, remembering the first erased
  // slot for reuse.
  void insert(T *p) {
    // Keeps at least half the slots empty, so that every probe meets a null and ends. In a table
    // of 64, the insert that finds Used at 32 rebuilds it first.
    if ((Used + 1) * 2 > Slots.size()) Rehash();
    size_t free = Slots.size();
    size_t i = Home(p);
    for (;; i = (i + 1) & (Slots.size() - 1)) {
      T *slot = Slots[i];
      if (slot == p) return;
      if (slot == nullptr) break;
      if (slot == Gone() && free == Slots.size()) free = i;
    }
    // Only a slot that was empty raises Used; an erased slot taken over was already counted there.
    if (free == Slots.size()) {
      free = i;
      Used++;
    }
    Slots[free] = p;
    Count++;
  }
  void erase(T *p) {
    const size_t i = Find(p);
    if (i == Slots.size()) return;
    // Writing null here would cut the probe chain and hide entries stored beyond this slot. Used
    // stays as it is until the next Rehash.
    Slots[i] = Gone();
    Count--;
  }
  size_t count(T *p) const { return Find(p) != Slots.size() ? 1 : 0; }

private:
  // An erased slot: probes go on past it.
  static T *Gone() { return reinterpret_cast<T *>(uintptr_t{1}); }
  size_t Home(T *p) const {
    // The multiplication spreads the address into the high bits, and the shift keeps just enough
    // of them for an index: 64 slots use a shift of 58, giving 0 to 63.
    return static_cast<size_t>((uint64_t(uintptr_t(p)) * 0x9E3779B97F4A7C15ull) >> Shift);
  }
  size_t Find(T *p) const {
    // An empty table has size 0, so 0 means "not found" here as Slots.size() does below. The test
    // must come before Home, because Shift is still 64 then and shifting a 64-bit value by 64 is
    // undefined.
    if (Slots.empty()) return 0;
    for (size_t i = Home(p);; i = (i + 1) & (Slots.size() - 1)) {
      T *slot = Slots[i];
      if (slot == p) return i;
      if (slot == nullptr) return Slots.size();
    }
  }
  // Room for twice the live entries at a quarter full; erased slots go.
  void Rehash() {
    // The size stays a power of two, since probing wraps with a mask, and bits is its logarithm.
    // With 32 live entries, 33 * 4 = 132 passes 64 and 128, so the table gets 256 slots and a
    // shift of 56. With 5 live entries it stays at 64, only shedding erased slots.
    size_t size = 64;
    int bits = 6;
    while ((Count + 1) * 4 > size) size *= 2, bits++;
    std::vector<T *> old(size, nullptr);
    old.swap(Slots);
    Shift = 64 - bits;
    // The counters restart because insert counts each survivor again. The new table is at most a
    // quarter full, so these inserts cannot start another Rehash.
    Used = Count = 0;
    for (T *p : old)
      if (p != nullptr && p != Gone()) insert(p);
  }
  std::vector<T *> Slots;
  int Shift = 64;
  size_t Count = 0; // live entries
  size_t Used = 0;  // live and erased slots
};

TLiveSet<Object> &LiveObjects() {
  // The set is allocated and never destroyed, so handles can still be checked from destructors
  // that run at program exit.
  static auto *set = new TLiveSet<Object>();
  return *set;
}
TLiveSet<DcObj> &LiveDcs() {
  static auto *set = new TLiveSet<DcObj>();
  return *set;
}

void FreeObject(Object *obj) {
  LiveObjects().erase(obj);
  delete obj;
}

// A DC drops its hold on an object; a pending delete happens now.
void Release(Object *obj) {
  // Null is accepted because a device DC has no bitmap, and FreeDc releases both of its slots
  // without looking.
  if (obj == nullptr) return;
  --obj->SelectCount;
  if (obj->SelectCount <= 0 && obj->DeletePending && !obj->Stock) FreeObject(obj);
}

void Hold(Object *obj) {
  if (obj != nullptr) ++obj->SelectCount;
}

LOGFONTA StockLog(int height, int weight) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

Object *MakeStock(int which) {
  switch (which) {
  case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH: {
    // Indexed directly by the stock number, so the order must follow the constants from
    // WHITE_BRUSH (0) to NULL_BRUSH (5).
    static const COLORREF colors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0x000000};
    auto *b = new BrushObj();
    b->Color = colors[which];
    return b;
  }
  case SYSTEM_FONT: case DEVICE_DEFAULT_FONT: {
    auto *f = new FontObj();
    f->Log = StockLog(16, FW_BOLD);
    return f;
  }
  case ANSI_VAR_FONT: case DEFAULT_GUI_FONT: {
    auto *f = new FontObj();
    f->Log = StockLog(-11, FW_NORMAL);
    return f;
  }
  case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case SYSTEM_FIXED_FONT: {
    auto *f = new FontObj();
    f->Log = StockLog(-13, FW_NORMAL);
    std::strcpy(f->Log.lfFaceName, "Courier New");
    return f;
  }
  default:
    return nullptr;
  }
}

// Creates each stock object on first request and returns the same one ever after. The Stock flag
// makes DeleteObject report success without deleting, and keeps Release from freeing it. Numbers
// that MakeStock does not know give null.
Object *Stock(int which) {
  constexpr int kCount = DEFAULT_GUI_FONT + 1;
  static Object *table[kCount] = {};
  if (which < 0 || which >= kCount) return nullptr;
  if (table[which] == nullptr) {
    Object *obj = MakeStock(which);
    if (obj == nullptr) return nullptr;
    obj->Stock = true;
    LiveObjects().insert(obj);
    table[which] = obj;
  }
  return table[which];
}

// Every memory DC starts with this 1 x 1 bitmap selected.
BitmapObj *StockBitmap() {
  static BitmapObj *bmp = [] {
    auto *b = new BitmapObj();
    b->Width = b->Height = 1;
    // One shared object serves all memory DCs, which SelectObject permits only because Stock is
    // set. GetObjectA reports null for its bits.
    b->Pixels.assign(1, 0x00000000);
    b->Stock = true;
    LiveObjects().insert(b);
    return b;
  }();
  return bmp;
}

// Every hold taken here is given back by FreeDc. Bitmap is set only for a memory DC; other kinds
// reach their pixels through Hooks.
DcObj *NewDc(DcKind kind) {
  auto *dc = new DcObj();
  dc->Kind = kind;
  dc->Font = static_cast<FontObj *>(Stock(SYSTEM_FONT));
  Hold(dc->Font);
  if (kind == DcKind::Memory) {
    dc->Bitmap = StockBitmap();
    Hold(dc->Bitmap);
  }
  LiveDcs().insert(dc);
  return dc;
}

// Releasing the font may also free it, when DeleteObject was called while this DC still held it.
void FreeDc(DcObj *dc) {
  LiveDcs().erase(dc);
  Release(dc->Bitmap);
  Release(dc->Font);
  delete dc;
}

} // namespace

DcObj *AsDc(HDC hdc) {
  auto *dc = reinterpret_cast<DcObj *>(hdc);
  // Only the address is looked up; the DC is not read until it is known to be live.
  return dc != nullptr && LiveDcs().count(dc) ? dc : nullptr;
}

Object *AsObject(HGDIOBJ obj) {
  // The handle is read back as an Object pointer, while SelectObject returns BitmapObj and FontObj
  // pointers as handles. The Object base must therefore stay at offset zero in those types.
  auto *o = static_cast<Object *>(obj);
  return o != nullptr && LiveObjects().count(o) ? o : nullptr;
}

BitmapObj *AsBitmap(HGDIOBJ obj) {
  Object *o = AsObject(obj);
  return o != nullptr && o->Kind == ObjKind::Bitmap ? static_cast<BitmapObj *>(o) : nullptr;
}

FontObj *AsFont(HGDIOBJ obj) {
  Object *o = AsObject(obj);
  return o != nullptr && o->Kind == ObjKind::Font ? static_cast<FontObj *>(o) : nullptr;
}

// Ownership passes from the unique_ptr to the handle. From here the object ends through
// FreeObject, called by DeleteObject or by the last Release.
HGDIOBJ Register(std::unique_ptr<Object> obj) {
  Object *raw = obj.release();
  LiveObjects().insert(raw);
  return raw;
}

// The face is looked up on first use and kept in the FontObj, so DCs sharing the font share the
// instance. Log must be final before that, as later changes to it would not be noticed.
fonts::FontInstance &FontOf(DcObj &dc) {
  FontObj *f = dc.Font != nullptr ? dc.Font : static_cast<FontObj *>(Stock(SYSTEM_FONT));
  if (!f->Instance) f->Instance = fonts::InstanceFor(f->Log);
  return *f->Instance;
}

// A DC without a bitmap or hooks yields an empty target, so callers test its pixels pointer before
// drawing or reading.
PixelTarget DcObj::Target() {
  if (Kind == DcKind::Memory) return Bitmap != nullptr ? Bitmap->Target() : PixelTarget{};
  return Hooks ? Hooks->Target() : PixelTarget{};
}

void DcObj::Changed(int left, int top, int right, int bottom) {
  if (Kind == DcKind::Memory || !Hooks || left >= right || top >= bottom) return;
  RECT r{left, top, right, bottom};
  Hooks->Changed(r);
}

// Right and bottom are exclusive. The rectangle is clamped to the target, and one that is inverted
// or wholly outside leaves both loops with nothing to do.
void FillRectPixels(const PixelTarget &t, int left, int top, int right, int bottom, uint32_t pixel) {
  if (t.pixels == nullptr) return;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (right > t.width) right = t.width;
  if (bottom > t.height) bottom = t.height;
  for (int y = top; y < bottom; ++y) {
    uint32_t *row = t.Row(y);
    for (int x = left; x < right; ++x) row[x] = pixel;
  }
}

} // namespace qplat::gdi

namespace qplat {

HDC CreateDeviceDc(DcKind kind, std::shared_ptr<DeviceHooks> hooks) {
  // A memory DC ignores its hooks in Target and Changed, so a request for that kind is made a
  // window DC instead.
  gdi::DcObj *dc = gdi::NewDc(kind == DcKind::Memory ? DcKind::Window : kind);
  dc->Hooks = std::move(hooks);
  return reinterpret_cast<HDC>(dc);
}

void DestroyDeviceDc(HDC hdc) {
  if (gdi::DcObj *dc = gdi::AsDc(hdc)) gdi::FreeDc(dc);
}

DcKind KindOfDc(HDC hdc) {
  gdi::DcObj *dc = gdi::AsDc(hdc);
  // An unknown handle also answers Memory, so this result alone does not prove that the DC exists.
  return dc != nullptr ? dc->Kind : DcKind::Memory;
}

// The pointer is borrowed: the DC holds a share of the hooks, so do not keep it beyond
// DestroyDeviceDc.
DeviceHooks *PrinterHooksOf(HDC hdc) {
  gdi::DcObj *dc = gdi::AsDc(hdc);
  return dc != nullptr && dc->Kind == DcKind::Printer ? dc->Hooks.get() : nullptr;
}

} // namespace qplat

using namespace qplat;
using namespace qplat::gdi;

// The given DC is only checked, and null is allowed. None of its settings are copied: the new DC
// starts with the system font.
HDC CreateCompatibleDC(HDC hdc) {
  if (hdc != nullptr && AsDc(hdc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HDC>(NewDc(DcKind::Memory));
}

BOOL DeleteDC(HDC hdc) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr) return FALSE;
  FreeDc(dc);
  return TRUE;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *info, UINT usage, void **bits, HANDLE section, DWORD offset) {
  // Cleared first, so that every failure below leaves the caller with a null pointer.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER &h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Held in 64 bits so that the product cannot overflow before it is tested: 23170 x 23170 pixels
  // pass the limit, 23171 x 23171 do not.
  int64_t w = h.biWidth;
  int64_t hgt = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // The stride must stay a 32-bit byte count, as on Windows.
  if (w * hgt > (std::numeric_limits<int32_t>::max() / 4)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto bmp = std::make_unique<BitmapObj>();
  bmp->Width = static_cast<int>(w);
  bmp->Height = static_cast<int>(hgt);
  bmp->TopDown = h.biHeight < 0;
  try {
    bmp->Pixels.assign(static_cast<size_t>(w * hgt), 0u);
  } catch (const std::bad_alloc &) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The caller draws straight into this vector's storage, so Pixels must not be resized while the
  // bitmap lives. Moving the unique_ptr leaves the storage where it is.
  if (bits != nullptr) *bits = bmp->Pixels.data();
  return static_cast<HBITMAP>(Register(std::move(bmp)));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DcObj *dc = AsDc(hdc);
  Object *o = AsObject(obj);
  if (dc == nullptr || o == nullptr || o->DeletePending) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  switch (o->Kind) {
  case ObjKind::Bitmap: {
    // A bitmap lives in one memory DC at a time; device DCs have their own pixels.
    auto *b = static_cast<BitmapObj *>(o);
    if (dc->Kind != DcKind::Memory) return nullptr;
    if (b == dc->Bitmap) return b;
    // The stock bitmap is exempt, since many memory DCs hold it at once. This refusal and the one
    // for device DCs return null without setting an error code.
    if (b->SelectCount > 0 && !b->Stock) return nullptr;
    BitmapObj *old = dc->Bitmap;
    dc->Bitmap = b;
    Hold(b);
    Release(old);
    return old;
  }
  case ObjKind::Font: {
    auto *f = static_cast<FontObj *>(o);
    FontObj *old = dc->Font;
    dc->Font = f;
    Hold(f);
    Release(old);
    return old;
  }
  case ObjKind::Brush:
    // Nothing here paints with brushes; keep Windows' answer anyway.
    return Stock(WHITE_BRUSH);
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
  Object *o = AsObject(obj);
  if (o == nullptr) return FALSE;
  if (o->Stock) return TRUE;
  if (o->SelectCount > 0) {
    // Windows refuses to delete a bitmap still selected; other objects go
    // when their DC lets go of them.
    if (o->Kind == ObjKind::Bitmap) return FALSE;
    o->DeletePending = true;
    return TRUE;
  }
  // Reached only when no DC holds the object, so no DC is left with a pointer to it.
  FreeObject(o);
  return TRUE;
}

HGDIOBJ GetStockObject(int which) { return Stock(which); }

// With a null buffer the answer is the size needed. A bitmap record is copied whole or not at all,
// but a font record may be cut short: a size of 28 copies its first 28 bytes.
int GetObjectA(HGDIOBJ obj, int size, void *out) {
  Object *o = AsObject(obj);
  if (o == nullptr) return 0;
  if (o->Kind == ObjKind::Bitmap) {
    auto *b = static_cast<BitmapObj *>(o);
    if (out == nullptr) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b->Width;
    bm.bmHeight = b->Height;
    bm.bmWidthBytes = b->Width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = b == StockBitmap() ? nullptr : b->Pixels.data();
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (o->Kind == ObjKind::Font) {
    auto *f = static_cast<FontObj *>(o);
    if (out == nullptr) return sizeof(LOGFONTA);
    int n = size < static_cast<int>(sizeof(LOGFONTA)) ? size : static_cast<int>(sizeof(LOGFONTA));
    if (n <= 0) return 0;
    std::memcpy(out, &f->Log, static_cast<size_t>(n));
    return n;
  }
  return 0;
}

BOOL GdiFlush() { return TRUE; } // drawing is never batched here

int GetDeviceCaps(HDC hdc, int index) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr) return 0;
  if (dc->Hooks) {
    int v = dc->Hooks->Caps(index);
    // A negative value means that the hooks leave this index to the defaults below; zero counts as
    // an answer.
    if (v >= 0) return v;
  }
  switch (index) {
  case HORZRES: return ScreenWidth();
  case VERTRES: return ScreenHeight();
  case BITSPIXEL: return 32;
  case PLANES: return 1;
  case LOGPIXELSX: case LOGPIXELSY: return ScreenDpi();
  // Millimetres at a fixed 96 pixels an inch, 25.4 / 96 kept in integers: 1280 pixels give 338.
  case HORZSIZE: return ScreenWidth() * 254 / 960;
  case VERTSIZE: return ScreenHeight() * 254 / 960;
  case TECHNOLOGY: return dc->Kind == DcKind::Printer ? DT_RASPRINTER : DT_RASDISPLAY;
  case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
  default: return 0;
  }
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  PixelTarget t = dc->Target();
  if (t.pixels == nullptr || x < 0 || y < 0 || x >= t.width || y >= t.height) return CLR_INVALID;
  return ColorOfPixel(t.Row(y)[x]);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->TextColor;
  // The high byte is dropped, so a stored colour cannot be confused with CLR_INVALID when it is
  // returned later.
  dc->TextColor = color & 0x00FFFFFF;
  return old;
}

COLORREF GetTextColor(HDC hdc) {
  DcObj *dc = AsDc(hdc);
  return dc != nullptr ? dc->TextColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->BkColor;
  dc->BkColor = color & 0x00FFFFFF;
  return old;
}

COLORREF GetBkColor(HDC hdc) {
  DcObj *dc = AsDc(hdc);
  return dc != nullptr ? dc->BkColor : CLR_INVALID;
}

// DrawString reads this mode: OPAQUE makes it fill the text cell with BkColor before the glyphs.
// Zero is neither mode, so it can stand for failure.
int SetBkMode(HDC hdc, int mode) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->BkMode;
  dc->BkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  DcObj *dc = AsDc(hdc);
  return dc != nullptr ? dc->BkMode : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
  DcObj *dc = AsDc(hdc);
  if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->StretchMode;
  dc->StretchMode = mode;
  return old;
}

int GetStretchBltMode(HDC hdc) {
  DcObj *dc = AsDc(hdc);
  return dc != nullptr ? dc->StretchMode : 0;
}
