// Printer DCs and the print job calls (StartDocA, StartPage, EndPage,
// EndDoc, AbortDoc), and the PDF file sink.
#include "platform/gtkprint/print_job.h"
#include "platform/win32.h"

#include "base/errors.h"
#include "base/outputfile.h"
#include "platform/freetype/codepage.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>


namespace qplat::print {

// Swaps each horizontal measure with its vertical partner, so the left offset becomes the top one.
// Dpi stays because it holds for both axes, and turning twice gives back the start.
PageGeometry PageGeometry::Turned() const {
  PageGeometry g = *this;
  std::swap(g.Width, g.Height);
  std::swap(g.PaperWidthPt, g.PaperHeightPt);
  std::swap(g.OffsetXPt, g.OffsetYPt);
  return g;
}

// Cairo's error status is sticky in the context, so the one check after cairo_show_page also
// covers the drawing calls before it.
bool PaintPage(cairo_surface_t *surface, const PixelTarget &px, const PageGeometry &geo) {
  // The image surface borrows px.pixels without copying, so the buffer must outlive it. Cairo
  // counts stride in bytes, hence four per 32-bit pixel.
  cairo_surface_t *image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char *>(px.pixels), CAIRO_FORMAT_RGB24, px.width, px.height,
      static_cast<int>(px.stride * 4));
  cairo_t *cr = cairo_create(surface);
  // The offset is in points, so it must be applied before the scale; afterwards it would shrink
  // along with the pixels. At 96 dpi the scale is 0.75, so pixel column 96 lands 72 points right
  // of the offset.
  cairo_translate(cr, geo.OffsetXPt, geo.OffsetYPt);
  cairo_scale(cr, 72.0 / geo.Dpi, 72.0 / geo.Dpi);
  cairo_set_source_surface(cr, image, 0, 0);
  // The buffer is already at device resolution: no smoothing at its edges.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_show_page(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  return ok;
}

namespace {

// One printer DC's document, as a small state machine: DocStart opens it, PageStart and PageEnd
// pair up inside it, DocEnd or Abort closes it for good. Calls out of order return -1 and change
// nothing. The program draws into Buffer, and PageEnd hands that to the sink.
class PrinterDevice : public DeviceHooks {
public:
  PrinterDevice(const PageGeometry &g, std::unique_ptr<PageSink> sink)
      : Geo(g), Sink(std::move(sink)), Buffer(static_cast<size_t>(g.Width) * g.Height, 0x00FFFFFFu) {}
  ~PrinterDevice() override { Abort(); }

  // The stride is the current width, so after Orient the same memory is read with the new row
  // length. 900x1300 turned to 1300x900 is still 1,170,000 pixels, and Buffer never needs to grow.
  PixelTarget Target() override { return {Buffer.data(), Geo.Width, Geo.Height, Geo.Width}; }

  int Caps(int index) override {
    switch (index) {
    case HORZRES: return Geo.Width;
    case VERTRES: return Geo.Height;
    case LOGPIXELSX: case LOGPIXELSY: return Geo.Dpi;
    // Points to device pixels, rounded to nearest: 595.5 points at 96 dpi give 794. HORZSIZE and
    // VERTSIZE go to millimetres instead, covering the printable area only: 794 pixels at 96 dpi
    // give 210.
    case PHYSICALWIDTH: return static_cast<int>(Geo.PaperWidthPt * Geo.Dpi / 72.0 + 0.5);
    case PHYSICALHEIGHT: return static_cast<int>(Geo.PaperHeightPt * Geo.Dpi / 72.0 + 0.5);
    case PHYSICALOFFSETX: return static_cast<int>(Geo.OffsetXPt * Geo.Dpi / 72.0 + 0.5);
    case PHYSICALOFFSETY: return static_cast<int>(Geo.OffsetYPt * Geo.Dpi / 72.0 + 0.5);
    case HORZSIZE: return static_cast<int>(Geo.Width * 25.4 / Geo.Dpi + 0.5);
    case VERTSIZE: return static_cast<int>(Geo.Height * 25.4 / Geo.Dpi + 0.5);
    default: return -1;
    }
  }

  int DocStart(const char *name) override {
    // A DC carries one document; once it has ended or been aborted, a second start is refused. If
    // the sink's Begin fails, neither flag is set, so another start may be tried.
    if (InDoc || Ended) return -1; // SP_ERROR
    // The sinks hand the name to cairo and GTK, which take UTF-8 only: an
    // accented title in raw bytes would fail the whole job.
    if (!Sink->Begin(AnsiToUtf8(name != nullptr ? name : ""))) return -1;
    InDoc = true;
    return 1;
  }

  int PageStart() override {
    if (!InDoc || InPage) return -1;
    // The buffer is reused for every page, so without this the previous page would show through.
    std::fill(Buffer.begin(), Buffer.end(), 0x00FFFFFFu); // paper is white
    InPage = true;
    return 1;
  }

  int PageEnd() override {
    if (!InDoc || !InPage) return -1;
    // Cleared before the sink runs, so a page that fails is over as well and the document can
    // still be ended.
    InPage = false;
    return Sink->Page(Target(), Geo) ? 1 : -1;
  }

  // The pages from now on in the orientation asked for; false inside a page.
  bool Orient(bool landscape) {
    // Turning mid-page would change the row length under pixels already drawn.
    if (InPage) return false;
    if (Geo.Landscape() != landscape && Geo.Width != Geo.Height) Geo = Geo.Turned();
    return true;
  }

  int DocEnd() override {
    if (!InDoc) return -1;
    bool ok = true;
    // This must come before InDoc is cleared, because PageEnd refuses to work outside a document.
    if (InPage) ok = PageEnd() > 0; // a page left open is still printed
    InDoc = false;
    Ended = true;
    // Finish stands left of the && so that it runs even when the last page failed; the result is
    // then still -1.
    return Sink->Finish() && ok ? 1 : -1;
  }

  void Abort() {
    // Only an open document reaches the sink, so the destructor leaves a finished one alone.
    if (InDoc) Sink->Abort();
    InDoc = InPage = false;
    Ended = true;
  }

private:
  PageGeometry Geo;
  std::unique_ptr<PageSink> Sink;
  std::vector<uint32_t> Buffer;
  bool InDoc = false;
  bool InPage = false;
  bool Ended = false;
};

// Gives null when the hooks are null or belong to another kind of device, which the calls below
// turn into their error result.
PrinterDevice *PrinterOf(HDC hdc) { return dynamic_cast<PrinterDevice *>(PrinterHooksOf(hdc)); }

class PdfSink : public PageSink {
public:
  PdfSink(std::string path, const PageGeometry &g) : Path(std::move(path)), Geo(g) {}
  ~PdfSink() override { Abort(); }

  bool Begin(const std::string &title) override {
    // Written as the tool writes its files: whole or not at all through a
    // temporary file beside a regular target, in place into a device or FIFO.
    try {
      Out = std::make_unique<TOutputFile>(Path);
    } catch (const EIOError &) {
      return false;
    }
    File = Out->Stream();
    // Cairo keeps this pointer for its write callback, so the sink must stay at one address while
    // Surface exists.
    Surface = cairo_pdf_surface_create_for_stream(&PdfSink::Write, this, Geo.PaperWidthPt, Geo.PaperHeightPt);
    if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
      Discard();
      return false;
    }
    if (!title.empty()) cairo_pdf_surface_set_metadata(Surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(Surface, CAIRO_PDF_METADATA_CREATOR, "Quorlin");
    return true;
  }

  bool Page(const PixelTarget &px, const PageGeometry &geometry) override {
    if (Surface == nullptr) return false;
    // Set anew for each page, since the orientation may have changed in between; cairo wants the
    // size before anything is drawn on the page.
    cairo_pdf_surface_set_size(Surface, geometry.PaperWidthPt, geometry.PaperHeightPt);
    return PaintPage(Surface, px, geometry) && !WriteFailed;
  }

  bool Finish() override {
    if (Surface == nullptr) return false;
    // Finishing writes out the rest of the PDF through Write, so File and Out must still be alive,
    // and only afterwards does the status tell whether the whole file was written.
    cairo_surface_finish(Surface);
    bool ok = cairo_surface_status(Surface) == CAIRO_STATUS_SUCCESS && !WriteFailed;
    cairo_surface_destroy(Surface);
    Surface = nullptr;
    File = nullptr;
    if (ok) {
      try {
        Out->Commit();
      } catch (const EIOError &) {
        ok = false;
      }
    }
    Out.reset(); // without Commit the temporary file goes
    return ok;
  }

  void Abort() override { Discard(); }

private:
  static cairo_status_t Write(void *self, const unsigned char *data, unsigned int length) {
    auto *sink = static_cast<PdfSink *>(self);
    if (sink->File == nullptr || std::fwrite(data, 1, length, sink->File) != length) {
      sink->WriteFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // Destroying an unfinished surface can still call Write, so it goes before File is cleared and
  // Out is released. Repeated calls do nothing more.
  void Discard() {
    if (Surface != nullptr) {
      cairo_surface_destroy(Surface);
      Surface = nullptr;
    }
    File = nullptr;
    Out.reset();
  }

  std::string Path;
  PageGeometry Geo;
  std::unique_ptr<TOutputFile> Out;
  FILE *File = nullptr; // Out's stream
  cairo_surface_t *Surface = nullptr;
  // Stays set after the first short write, so later pages and Finish fail too and Commit is not
  // reached.
  bool WriteFailed = false;
};

// Reads unsigned digits and leaves p on the first character after them. The cap is tested after
// each digit, long before the value could overflow; out is written only on success.
bool ParseInt(const char *&p, long long &out) {
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 1000000000) return false;
  }
  out = v;
  return true;
}

} // namespace

std::unique_ptr<PageSink> PdfFileSink(const std::string &path, const PageGeometry &geometry) {
  return std::make_unique<PdfSink>(path, geometry);
}

// The limits are checked before PrinterDevice allocates its pixel buffer. The sink is taken over
// in either case: on refusal it is destroyed on return.
HDC CreatePrinterDc(const PageGeometry &geometry, std::unique_ptr<PageSink> sink) {
  if (geometry.Width <= 0 || geometry.Height <= 0 || geometry.Width > kMaxPageSide || geometry.Height > kMaxPageSide ||
      static_cast<long long>(geometry.Width) * geometry.Height > kMaxPagePixels || geometry.Dpi <= 0 || !sink)
    return nullptr;
  return CreateDeviceDc(DcKind::Printer, std::make_shared<PrinterDevice>(geometry, std::move(sink)));
}

// Width and height describe the whole sheet; margins are taken off to get the printable area.
// "400x600@100:20,30,20,30" gives 360x540 pixels on 288x432 points of paper, offset by 14.4 and
// 21.6 points. A failed parse leaves out untouched.
bool ParsePageSize(const char *text, PageGeometry &out) {
  if (text == nullptr) return false;
  const char *p = text;
  long long w = 0, h = 0;
  if (!ParseInt(p, w) || (*p != 'x' && *p != 'X')) return false;
  ++p;
  if (!ParseInt(p, h)) return false;
  long long dpi = 96;
  if (*p == '@' && !ParseInt(++p, dpi)) return false;
  // ":LEFT,TOP,RIGHT,BOTTOM": margins the printer cannot print, in device pixels.
  long long margins[4] = {0, 0, 0, 0};
  if (*p == ':') {
    ++p;
    for (int i = 0; i < 4; ++i) {
      if (i > 0 && *p++ != ',') return false;
      if (!ParseInt(p, margins[i]) || margins[i] < 0 || margins[i] > kMaxPageSide) return false;
    }
  }
  if (*p != '\0') return false;
  if (w <= 0 || h <= 0 || w > kMaxPageSide || h > kMaxPageSide || w * h > kMaxPagePixels) return false;
  if (dpi < 72 || dpi > 600) return false;
  const long long printW = w - margins[0] - margins[2], printH = h - margins[1] - margins[3];
  if (printW <= 0 || printH <= 0) return false;
  out = PageGeometry{};
  out.Width = static_cast<int>(printW);
  out.Height = static_cast<int>(printH);
  out.Dpi = static_cast<int>(dpi);
  out.PaperWidthPt = w * 72.0 / dpi;
  out.PaperHeightPt = h * 72.0 / dpi;
  out.OffsetXPt = margins[0] * 72.0 / dpi;
  out.OffsetYPt = margins[1] * 72.0 / dpi;
  return true;
}

bool ParseRange(const char *text, int &from, int &to) {
  if (text == nullptr) return false;
  const char *p = text;
  long long a = 0, b = 0;
  if (!ParseInt(p, a) || *p != '-') return false;
  ++p;
  // With a no greater than b, the one upper bound keeps both ends within a WORD.
  if (!ParseInt(p, b) || *p != '\0' || a > b || b > 65535) return false;
  from = static_cast<int>(a);
  to = static_cast<int>(b);
  return true;
}

} // namespace qplat::print

using namespace qplat;

int StartDocA(HDC hdc, const DOCINFOA *di) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  if (dev == nullptr || di == nullptr) return -1;
  return dev->DocStart(di->lpszDocName);
}

int StartPage(HDC hdc) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  return dev != nullptr ? dev->PageStart() : -1;
}

int EndPage(HDC hdc) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  return dev != nullptr ? dev->PageEnd() : -1;
}

int EndDoc(HDC hdc) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  return dev != nullptr ? dev->DocEnd() : -1;
}

// Only the orientation is applied, from the next page on; without DM_ORIENTATION the DC comes back
// unchanged. Null means a bad argument or a page still open.
HDC ResetDCA(HDC hdc, const DEVMODEA *devMode) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  if (dev == nullptr || devMode == nullptr) return nullptr;
  if ((devMode->dmFields & DM_ORIENTATION) != 0) {
    if (devMode->dmOrientation != DMORIENT_PORTRAIT && devMode->dmOrientation != DMORIENT_LANDSCAPE) return nullptr;
    if (!dev->Orient(devMode->dmOrientation == DMORIENT_LANDSCAPE)) return nullptr;
  }
  return hdc;
}

int AbortDoc(HDC hdc) {
  print::PrinterDevice *dev = print::PrinterOf(hdc);
  if (dev == nullptr) return -1;
  // The DC itself lives on but will start no further document.
  dev->Abort();
  return 1;
}
