// TSurface: a view with a device context plus the state text drawing needs
// (the selected style's font, the hit map of links, the key colour and blend
// level of image-characters). Measuring and page drawing work on the one
// active surface. A surface set to a scale keeps measuring, positions and the
// hit map at 1 x on View, and page drawing lands on Scaled, Scale times the
// size, with fonts of Scale times the height.
#pragma once

#include "platform/win32.h"
#include "render/class2d.h"
#include "render/xif3.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TViewItem;

// What a hit-map value stands for: a copy of the item drawn there, and the
// item itself for callers that keep their own (TParItem) items alive.
struct THotSpot {
  uint16_t Code = 0;
  uint16_t Style = 0;
  const TViewItem *Item = nullptr;
  // The area filled in the hit map, corners included (clamped to the map).
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TSurface {
public:
  TSurface(int32_t width, int32_t height);
  ~TSurface();
  TSurface(const TSurface &) = delete;
  TSurface &operator=(const TSurface &) = delete;

  HDC Dc() const { return View.Dc; }
  int32_t SurfaceWidth() const { return View.Width; }
  int32_t SurfaceHeight() const { return View.Height; }

  // Selects the font and text colour of a character style; other kinds keep
  // what is selected. Exactly one created font exists at a time.
  void SelectStyle(int32_t position);
  SIZE TextExtent(const std::string &text);
  int32_t TextWidth(const std::string &text) { return TextExtent(text).cx; }
  int32_t TextHeight(const std::string &text) { return TextExtent(text).cy; }
  void FontMetrics(int32_t &ascent, int32_t &descent);
  void TextAt(const std::string &text, int32_t x, int32_t y);
  // Lines separated by carriage returns (line feeds dropped), one text height apart.
  void TextLinesAt(const std::string &text, int32_t x, int32_t y);
  uint32_t PixelAt(int32_t x, int32_t y) const { return View.PixelAt(x, y); }
  void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) { View.FillBox(x1, y1, x2, y2, colour); }

  // Draws from now on at scale onto a picture of the scaled size; 1 draws
  // onto View as before. Scales outside 0.25..16 are a range error.
  void SetScale(double scale);
  // The picture drawing lands on: Scaled, or View at 1 x.
  TXif &Target() { return Scaled ? *Scaled : View; }
  const TXif &Target() const { return Scaled ? *Scaled : View; }
  // A 1 x position on the target.
  int32_t ToTarget(int32_t v) const { return Scaled ? static_cast<int32_t>(std::lround(v * Scale)) : v; }

  // A hit map of the surface's size; hot spots are registered into it.
  void CreateHitMap();
  // Empties the hit map and forgets its hot spots.
  void ClearHitMap();
  // The hit map was written to other than through AddHotSpot.
  void HitMapChanged() {
    Dirty = false;
    DirtyRight = INT32_MAX;
  }
  // Fills the area (corners included, clamped) of the hit map with a new hot
  // spot for the item; without a hit map nothing happens.
  void AddHotSpot(uint16_t code, uint16_t style, const TViewItem *item, int32_t left, int32_t top, int32_t right,
                  int32_t bottom);
  // The hot spot behind a hit-map value; nullptr for 0 or an unknown value.
  const THotSpot *HotSpot(int32_t value) const;

  TXif View;
  int32_t CurrentStyle = -1;
  uint8_t CurrentCharset = 0; // of the font created last
  HFONT CurrentFont = nullptr;
  HGDIOBJ SavedFont = nullptr;
  std::unique_ptr<T2D> HitMap;
  std::vector<THotSpot> HotSpots;
  uint8_t ImageLevel = 255;
  uint32_t KeyColor = 0x00FFFFFF;
  int32_t LastRunStyle = -1;
  double Scale = 1.0;
  std::unique_ptr<TXif> Scaled;
  // The scaled font of the selected style and its ascent on Scaled.
  HFONT ScaledFont = nullptr;
  HGDIOBJ SavedScaledFont = nullptr;
  int32_t ScaledAscent = 0;
  // System font creations, for tests that hold the one-font rule.
  int32_t FontsCreated = 0;

private:
  void SelectScaledFont(LOGFONTA lf, uint32_t colour);
  // The part of the hit map written since it was last cleared (all of it
  // when unknown), so a clear touches only what hot spots filled.
  bool Dirty = false;
  int32_t DirtyLeft = 0, DirtyTop = 0, DirtyRight = -1, DirtyBottom = -1;
};

TSurface *ActiveSurface();
// The active surface, or a range error when there is none.
TSurface &RequireActiveSurface();
void SetActiveSurface(TSurface *surface);

// The help window's font routine: restores the context's own font (deleting
// the routine's earlier one) and, unless size is 0, creates and selects the
// face at that size in the book's character set (FontCharset), keeping the
// replaced font in savedFont.
void SelectUiFont(HDC dc, HGDIOBJ &savedFont, const std::string &face, int32_t size, double scale = 1.0);

// Fills the triangle with apex (x0, y0) whose bottom row yEnd spans xLeft to
// xRight. The apex row fills nothing; yEnd equal to y0 is an error.
void FillTriangle(tview &view, int32_t x0, int32_t y0, int32_t xLeft, int32_t xRight, int32_t yEnd, uint32_t pixel);
