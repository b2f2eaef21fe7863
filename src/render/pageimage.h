// The page image without a window: background or cover, frame lines, the
// page text of the current view and the page numbers, all on a TSurface. The
// reader window paints this image (plus its controls); the render tool and
// the tests use it as it stands.
#pragma once

#include "bookdata/bookclass.h"
#include "render/surfaces.h"
#include "render/xif3.h"

#include <cstdint>
#include <memory>

// The window width that shows a page: ViewWidth, or ViewWidth div 2 for a
// page shown alone in a two-page book.
int32_t ViewWidthFor(const TBook &book, int32_t page);

// Tiles picture over the whole page view; for a spread-wide view of a
// two-page book the right half is the mirror image of the left. Returns the
// rows after which the view's rows repeat (the picture's height, at most the
// view's).
int32_t TileBackground(const TXif &picture, TXif &pageView, const TBook &book);
// The page-number footer of the current view, drawn from the book's digit pictures.
void DrawPageNumbers(TBook &book, int32_t windowWidth);

// A page background as laid under every view: its pixels, the picture they
// tile (0xFFFF for white) and the rows after which they repeat.
struct TPageBackground {
  TXif Pixels;
  uint16_t Index = 0xFFFF;
  int32_t Period = 0; // 0: no repeat known
};

// The page background of a window width: white, or the book's background
// tiled. The cover's position is checked here; its picture is taken from the
// image table when page 0 is drawn.
void BuildPageBackground(TBook &book, int32_t windowWidth, TPageBackground &background);
// Copies the background onto view (the same as Pixels.CopyTo(view, 0, 0)).
// A repeating background is copied from its first rows, which stay in the
// cache, rather than read whole.
void LayBackground(const TPageBackground &background, TXif &view);
// Puts the current page's background (and the cover on page 0), the spine
// line and the black border onto the surface.
void PreparePageImage(TBook &book, TSurface &surface, TPageBackground &background);
// PreparePageImage, then the current page (and its right-hand neighbour in a
// spread) and the page numbers; the hit map is rebuilt. The surface becomes
// the active one.
void RenderCurrentView(TBook &book, TSurface &surface, TPageBackground &background);

// Everything the reader window keeps for its page image, at one width.
class TPageImage {
public:
  // Makes the surface (active from then on, blend level and key colour from
  // the header), the page background and the hit map. At a scale other than
  // 1 the view is drawn onto Surface->Scaled (see TSurface::SetScale).
  TPageImage(TBook &book, int32_t windowWidth, double scale = 1.0);
  ~TPageImage();
  TPageImage(const TPageImage &) = delete;
  TPageImage &operator=(const TPageImage &) = delete;

  void Render() { RenderCurrentView(Book, *Surface, Background); }

  TBook &Book;
  int32_t WindowWidth;
  std::unique_ptr<TSurface> Surface;
  TPageBackground Background;
};
