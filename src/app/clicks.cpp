/*
 * Keeps an off-screen map in which each hot spot is painted as a number, so a hit test is one
 * pixel read. NewClickMaps must run before painting or lookup, since the accessors throw without a
 * map. Painting also grows one bounding box per kind in a separate list.
 */
#include "app/clicks.h"

#include "base/errors.h"
#include "render/surfaces.h"
#include "render/xif3.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

std::unique_ptr<TXif> Clicks;
std::unique_ptr<TXif> Controls;
std::vector<HotArea> Areas;

// Packs kind into the low 16 bits and sub into the next 8: kind 3, sub 2 gives 3 + 131072 =
// 131075.
uint32_t AreaValue(int32_t kind, int32_t sub) {
  if (kind < 0 || kind >= 65536) throw ERangeError("hot kind " + std::to_string(kind));
  if (sub < 0 || sub >= 256) throw ERangeError("hot sub " + std::to_string(sub));
  return static_cast<uint32_t>(kind) + static_cast<uint32_t>(sub) * 65536u;
}

uint32_t ClickPixel(int32_t x, int32_t y) {
  const uint32_t p = ClickMap().PixelAt(x, y);
  if (p >= (1u << 24)) throw ERangeError("click map value " + std::to_string(p));
  return p;
}

} // namespace

TXif &ClickMap() {
  if (!Clicks) throw ERangeError("no click map");
  return *Clicks;
}

TXif &Overlay() {
  if (!Controls) throw ERangeError("no overlay");
  return *Controls;
}

std::vector<HotArea> &HotAreas() { return Areas; }

void ClearHotAreas() { Areas.clear(); }

HotArea *FindHotArea(int32_t kind) {
  for (HotArea &a : Areas)
    if (a.HotKind == kind) return &a;
  return nullptr;
}

// The first call for a kind stores its box; later calls only widen it, so separate spots sharing a
// kind get one enclosing box.
void ExtendHotArea(int32_t kind, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  HotArea *a = FindHotArea(kind);
  if (!a) {
    Areas.push_back({kind, left, top, right, bottom});
    return;
  }
  a->AreaLeft = std::min(a->AreaLeft, left);
  a->AreaTop = std::min(a->AreaTop, top);
  a->AreaRight = std::max(a->AreaRight, right);
  a->AreaBottom = std::max(a->AreaBottom, bottom);
}

void NewClickMaps(int32_t width, int32_t height) {
  FreeClickMaps();
  Clicks = std::make_unique<TXif>(width, height, false);
  Controls = std::make_unique<TXif>(width, height, false);
  // Unpainted points then read as kind 0, sub 0.
  Clicks->FillAll(0);
}

void AddHotTriangle(int32_t x0, int32_t y0, int32_t xLeft, int32_t xRight, int32_t yEnd, int32_t kind, int32_t sub) {
  FillTriangle(ClickMap(), x0, y0, xLeft, xRight, yEnd, AreaValue(kind, sub));
  ExtendHotArea(kind, xLeft, y0, xRight, yEnd);
}

void AddHotRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind, int32_t sub) {
  const uint32_t value = AreaValue(kind, sub);
  // Right and bottom are exclusive, so a right of 20 paints up to column 19.
  ClickMap().FillBox(left, top, CheckedSub(right, 1), CheckedSub(bottom, 1), value);
  ExtendHotArea(kind, left, top, right, bottom);
}

uint16_t HotKindAt(int32_t x, int32_t y) { return static_cast<uint16_t>(ClickPixel(x, y) & 0xFFFF); }

uint8_t HotSubAt(int32_t x, int32_t y) { return static_cast<uint8_t>(ClickPixel(x, y) >> 16); }

// The area list survives this; ClearHotAreas empties it.
void FreeClickMaps() {
  Clicks.reset();
  Controls.reset();
}
