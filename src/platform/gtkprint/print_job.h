// Printer device contexts on Linux. A printer DC draws into a page buffer of
// device pixels (white at every StartPage); EndPage hands the buffer to a
// sink, which puts it on the page of a PDF file or of a GTK print job.
#pragma once

#include "platform/emulation/printer.h"

#include <memory>
#include <string>

struct _cairo_surface; // cairo_surface_t

namespace qplat::print {

// The page as the program sees it: printable size in device pixels at Dpi,
// and where it sits on the paper (points, 1/72 inch).
struct PageGeometry {
  int Width = 794; // A4 portrait at 96 dpi
  int Height = 1123;
  int Dpi = 96;
  double PaperWidthPt = 794 * 0.75;
  double PaperHeightPt = 1123 * 0.75;
  double OffsetXPt = 0;
  double OffsetYPt = 0;

  bool Landscape() const { return Width > Height; }
  // The same sheet turned a quarter: sides, paper and offsets swapped.
  PageGeometry Turned() const;
};

// Where finished pages go. Results: true = done.
class PageSink {
public:
  virtual ~PageSink() = default;
  virtual bool Begin(const std::string &title) = 0;
  // Pixels 0x00RRGGBB, top row first, Width x Height of the page's geometry
  // (the job's, or turned when the program asked for the other orientation).
  virtual bool Page(const PixelTarget &pixels, const PageGeometry &geometry) = 0;
  virtual bool Finish() = 0;
  // The job ends without EndDoc: nothing is delivered.
  virtual void Abort() = 0;
};

// Puts one page buffer on the next page of a cairo surface at the geometry's
// place and resolution, pixel for pixel; false when cairo reports an error.
bool PaintPage(_cairo_surface *surface, const PixelTarget &pixels, const PageGeometry &geometry);

// A PDF file written through cairo; the file appears only when the document
// ends (it is written next to its final name and renamed into place).
std::unique_ptr<PageSink> PdfFileSink(const std::string &path, const PageGeometry &geometry);

// A printer DC over a sink. Release it with DeleteDC.
HDC CreatePrinterDc(const PageGeometry &geometry, std::unique_ptr<PageSink> sink);

// Largest page buffer a printer DC takes (pixels per side and in all).
constexpr int kMaxPageSide = 16384;
constexpr long long kMaxPagePixels = 64LL * 1024 * 1024;

// Page geometry for QUORLIN_PRINT_PAGE ("WIDTHxHEIGHT" device pixels at
// 96 dpi, or "WIDTHxHEIGHT@DPI" at 72 to 600 dpi); false when the text is not such a size.
bool ParsePageSize(const char *text, PageGeometry &out);
// QUORLIN_PRINT_RANGE ("FROM-TO" page indices); false when malformed.
bool ParseRange(const char *text, int &from, int &to);

} // namespace qplat::print
