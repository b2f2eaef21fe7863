// The reader window's click map and overlay: which control covers each
// pixel, the controls' pictures where they sit, and the bounding box of
// every kind of control area (used to blend the highlight).
#pragma once

#include <cstdint>
#include <vector>

class TXif;

struct HotArea {
  int32_t HotKind = 0;
  int32_t AreaLeft = 0;
  int32_t AreaTop = 0;
  int32_t AreaRight = 0;
  int32_t AreaBottom = 0;
};

// Kinds of control area.
enum : uint16_t {
  HotNone = 0,
  HotButtons = 1,   // sub 1 logo (about), 2 print, 4 back
  HotNextCorner = 2,
  HotPrevCorner = 3,
  HotWindow = 4,    // sub 1 close, 2 minimise
  HotSlider = 5,
};

// Process-wide, created by NewClickMaps; a range error before.
TXif &ClickMap();
TXif &Overlay();
std::vector<HotArea> &HotAreas();

void ClearHotAreas();
HotArea *FindHotArea(int32_t kind);
// Grows the kind's box to take in the given one (a new record at first).
void ExtendHotArea(int32_t kind, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Frees the old maps and makes both at this size; the click map is all 0.
void NewClickMaps(int32_t width, int32_t height);
void AddHotTriangle(int32_t x0, int32_t y0, int32_t xLeft, int32_t xRight, int32_t yEnd, int32_t kind, int32_t sub);
// Fills left..right-1, top..bottom-1.
void AddHotRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t kind, int32_t sub);
uint16_t HotKindAt(int32_t x, int32_t y);
uint8_t HotSubAt(int32_t x, int32_t y);
void FreeClickMaps();
