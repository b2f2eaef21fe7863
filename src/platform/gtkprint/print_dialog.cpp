// PrintDlgA on Linux. On a desktop the GTK print dialog chooses the printer
// (CUPS, or "Print to File"), the page range and the copies, and the printer
// DC draws into a GTK print job. QUORLIN_PRINT_TO_PDF=<file> skips the dialog
// and prints into that PDF file (QUORLIN_PRINT_PAGE=WIDTHxHEIGHT device
// pixels at 96 dpi or WIDTHxHEIGHT@DPI, A4 portrait by default, then optionally
// :LEFT,TOP,RIGHT,BOTTOM unprintable margins in device pixels; QUORLIN_PRINT_RANGE=FROM-TO).
#include "platform/win32.h"
#include "base/environment.h"
#include "platform/freetype/codepage.h"
#include "platform/gtkprint/gtk_lazy.h"
#include "platform/gtkprint/print_job.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qplat;
using namespace qplat::print;

namespace {

// Pages that finish a GTK print job: each page buffer is painted onto the
// job's cairo surface at the printable area's offset.
class GtkJobSink : public PageSink {
public:
  GtkJobSink(GtkPrinter *printer, GtkPrintSettings *settings, GtkPageSetup *setup, const PageGeometry &g)
      : Printer(printer), Settings(settings), Setup(setup), Geo(g) {}
  ~GtkJobSink() override {
    Abort();
    g_object_unref(Setup);
    g_object_unref(Settings);
    g_object_unref(Printer);
  }

  bool Begin(const std::string &title) override {
    Job = gtk_print_job_new(title.empty() ? "Quorlin" : title.c_str(), Printer, Settings, Setup);
    // The program picks its pages itself; the job prints all it is given.
    gtk_print_job_set_pages(Job, GTK_PRINT_PAGES_ALL);
    gtk_print_job_set_page_ranges(Job, nullptr, 0);
    GError *error = nullptr;
    Surface = gtk_print_job_get_surface(Job, &error);
    if (Surface == nullptr) {
      if (error) g_error_free(error);
      g_object_unref(Job);
      Job = nullptr;
      return false;
    }
    return true;
  }

  bool Page(const PixelTarget &px, const PageGeometry &geometry) override {
    if (Surface == nullptr) return false;
    switch (cairo_surface_get_type(Surface)) {
    case CAIRO_SURFACE_TYPE_PDF: cairo_pdf_surface_set_size(Surface, geometry.PaperWidthPt, geometry.PaperHeightPt); break;
    case CAIRO_SURFACE_TYPE_PS:
      cairo_ps_surface_set_size(Surface, geometry.PaperWidthPt, geometry.PaperHeightPt);
      break;
    default: break;
    }
    return PaintPage(Surface, px, geometry);
  }

  bool Finish() override {
    if (Job == nullptr) return false;
    cairo_surface_finish(Surface);
    struct Sent {
      bool Done = false;
      bool Failed = false;
    } sent;
    gtk_print_job_send(
        Job,
        [](GtkPrintJob *, gpointer data, const GError *error) {
          auto *s = static_cast<Sent *>(data);
          s->Failed = error != nullptr;
          s->Done = true;
        },
        &sent, nullptr);
    while (!sent.Done) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(Job);
    Job = nullptr;
    Surface = nullptr;
    return !sent.Failed;
  }

  void Abort() override {
    if (Job != nullptr) g_object_unref(Job); // never sent: nothing prints
    Job = nullptr;
    Surface = nullptr;
  }

private:
  GtkPrinter *Printer;
  GtkPrintSettings *Settings;
  GtkPageSetup *Setup;
  PageGeometry Geo;
  GtkPrintJob *Job = nullptr;
  cairo_surface_t *Surface = nullptr; // owned by the job
};

bool GtkUsable() {
  static int state = -1;
  if (state < 0) {
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    bool display = (x != nullptr && *x) || (w != nullptr && *w);
    state = display && gtk_init_check(nullptr, nullptr) ? 1 : 0;
  }
  return state == 1;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// The chosen pages as Win32 reports them: PD_PAGENUMS and from/to when the
// user chose a range (or the current page), page numbers typed as the reader
// shows them. GTK numbers pages from 1 in its dialog and from 0 in its
// ranges, so a typed n arrives as n - 1.
void ReadPages(GtkPrintSettings *settings, PRINTDLGA &pd, WORD current) {
  pd.Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION);
  GtkPrintPages pages = gtk_print_settings_get_print_pages(settings);
  auto clamp = [&](long v) { return static_cast<WORD>(std::clamp<long>(v, pd.nMinPage, pd.nMaxPage)); };
  if (pages == GTK_PRINT_PAGES_CURRENT) {
    pd.Flags |= PD_PAGENUMS;
    pd.nFromPage = pd.nToPage = clamp(current);
  } else if (pages == GTK_PRINT_PAGES_RANGES) {
    gint n = 0;
    GtkPageRange *ranges = gtk_print_settings_get_page_ranges(settings, &n);
    if (ranges != nullptr && n > 0) {
      long from = pd.nMaxPage, to = pd.nMinPage;
      for (gint i = 0; i < n; ++i) {
        long start = ranges[i].start + 1L;
        long end = ranges[i].end < 0 ? static_cast<long>(pd.nMaxPage) : ranges[i].end + 1L;
        from = std::min(from, std::min(start, end));
        to = std::max(to, std::max(start, end));
      }
      pd.Flags |= PD_PAGENUMS;
      pd.nFromPage = clamp(from);
      pd.nToPage = std::max(pd.nFromPage, clamp(to));
    }
    g_free(ranges);
  }
}

PageGeometry GeometryOf(GtkPrintSettings *settings, GtkPageSetup *setup) {
  PageGeometry g;
  // Device pixels at the printer's resolution, at most 300 dpi (the pages
  // are pictures of a screen; more only makes the job bigger).
  int dpi = gtk_print_settings_get_resolution(settings);
  g.Dpi = std::clamp(dpi > 0 ? dpi : 300, 72, 300);
  g.PaperWidthPt = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
  g.PaperHeightPt = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
  g.OffsetXPt = gtk_page_setup_get_left_margin(setup, GTK_UNIT_POINTS);
  g.OffsetYPt = gtk_page_setup_get_top_margin(setup, GTK_UNIT_POINTS);
  double w = gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS) * g.Dpi / 72.0;
  double h = gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS) * g.Dpi / 72.0;
  g.Width = std::clamp(static_cast<int>(std::floor(w)), 1, kMaxPageSide);
  g.Height = std::clamp(static_cast<int>(std::floor(h)), 1, kMaxPageSide);
  while (static_cast<long long>(g.Width) * g.Height > kMaxPagePixels) {
    g.Dpi /= 2;
    g.Width /= 2;
    g.Height /= 2;
  }
  return g;
}

// The book's title as a file name: the owner window's title without the
// reader's own suffix, in UTF-8, with no folder separators or control
// characters; "Quorlin" when nothing is left.
std::string TitleFileName(HWND owner) {
  char title[512] = {};
  int n = owner != nullptr ? GetWindowTextA(owner, title, sizeof title) : 0;
  std::string name(title, static_cast<size_t>(std::max(0, n)));
  const std::string suffix = " - quorlin";
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  std::string out;
  const int cp = ProcessCodePage();
  for (unsigned char c : name) {
    char32_t u = ByteToUnicode(cp, c);
    if (u < 0x20 || u == 0x7F || u == '/') u = u == '/' ? '-' : ' ';
    AppendUtf8(out, u);
  }
  size_t first = out.find_first_not_of(" .");
  size_t last = out.find_last_not_of(' ');
  out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
  return out.empty() ? "Quorlin" : out;
}

// Where "Print to File" writes unless the user says otherwise: the book's
// title in the user's documents folder (the home folder when there is none),
// not GTK's "output" in the current folder.
std::string OfferedFileUri(HWND owner) {
  const char *docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  std::string dir = docs != nullptr && g_file_test(docs, G_FILE_TEST_IS_DIR) ? docs : g_get_home_dir();
  std::string uri;
  if (gchar *name = g_filename_from_utf8((TitleFileName(owner) + ".pdf").c_str(), -1, nullptr, nullptr, nullptr)) {
    const gchar *parts[] = {dir.c_str(), name, nullptr};
    gchar *path = g_build_filenamev(const_cast<gchar **>(parts));
    if (gchar *u = g_filename_to_uri(path, nullptr, nullptr)) {
      uri = u;
      g_free(u);
    }
    g_free(path);
    g_free(name);
  }
  return uri;
}

// The device mode the dialog hands back: the printer's name and the sheet's
// orientation, for ResetDCA.
HGLOBAL DeviceModeOf(const PageGeometry &g, const char *device) {
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DEVMODEA));
  auto *dm = static_cast<DEVMODEA *>(GlobalLock(mem));
  if (dm == nullptr) return nullptr;
  std::strncpy(reinterpret_cast<char *>(dm->dmDeviceName), device, sizeof dm->dmDeviceName - 1);
  dm->dmSpecVersion = 0x0401;
  dm->dmSize = sizeof(DEVMODEA);
  dm->dmFields = DM_ORIENTATION;
  dm->dmOrientation = g.Landscape() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  GlobalUnlock(mem);
  return mem;
}

// The device names the dialog hands back: the output is the file a print
// to file went to, as Windows names a port.
HGLOBAL DeviceNamesOf(const char *driver, const char *device, const std::string &output) {
  const std::string texts[] = {driver, device, output};
  size_t size = sizeof(DEVNAMES);
  for (const std::string &t : texts) size += t.size() + 1;
  if (size > 0xFFFF) return nullptr;
  HGLOBAL mem = GlobalAlloc(GHND, size);
  auto *names = static_cast<DEVNAMES *>(GlobalLock(mem));
  if (names == nullptr) return nullptr;
  char *base = reinterpret_cast<char *>(names);
  size_t at = sizeof(DEVNAMES);
  WORD *offsets[] = {&names->wDriverOffset, &names->wDeviceOffset, &names->wOutputOffset};
  for (int i = 0; i < 3; ++i) {
    *offsets[i] = static_cast<WORD>(at);
    std::memcpy(base + at, texts[i].c_str(), texts[i].size() + 1);
    at += texts[i].size() + 1;
  }
  GlobalUnlock(mem);
  return mem;
}

// The file a print to file writes, from its settings; empty for a printer.
std::string OutputFileOf(GtkPrinter *printer, GtkPrintSettings *settings) {
  if (!gtk_printer_is_virtual(printer)) return "";
  const gchar *uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
  if (uri == nullptr) return "";
  std::string path;
  if (gchar *p = g_filename_from_uri(uri, nullptr, nullptr)) {
    path = p;
    g_free(p);
  }
  return path;
}

// Over the middle of the window that asked for it, as Windows places it.
void PlaceOver(GtkWidget *dialog, HWND owner) {
  RECT r{};
  if (owner == nullptr || !GetWindowRect(owner, &r)) return;
  GtkRequisition natural{};
  gtk_widget_get_preferred_size(dialog, nullptr, &natural);
  const int x = (r.left + r.right) / 2 - natural.width / 2, y = (r.top + r.bottom) / 2 - natural.height / 2;
  gtk_window_move(GTK_WINDOW(dialog), std::max(0, x), std::max(0, y));
}

BOOL DialogPrint(PRINTDLGA &pd) {
  if (HeadlessChosen() || !GtkLoads() || !GtkUsable()) return FALSE;
  GtkWidget *widget = gtk_print_unix_dialog_new(nullptr, nullptr);
  GtkPrintUnixDialog *dialog = GTK_PRINT_UNIX_DIALOG(widget);
  gtk_print_unix_dialog_set_manual_capabilities(
      dialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS));
  gtk_print_unix_dialog_set_current_page(dialog, pd.nFromPage);
  gtk_print_unix_dialog_set_support_selection(dialog, FALSE);
  GtkPrintSettings *initial = gtk_print_settings_new();
  gtk_print_settings_set_n_copies(initial, std::max<int>(1, pd.nCopies));
  const std::string offered = OfferedFileUri(pd.hwndOwner);
  if (!offered.empty()) gtk_print_settings_set(initial, GTK_PRINT_SETTINGS_OUTPUT_URI, offered.c_str());
  gtk_print_unix_dialog_set_settings(dialog, initial);
  g_object_unref(initial);
  gtk_window_set_keep_above(GTK_WINDOW(widget), TRUE);
  PlaceOver(widget, pd.hwndOwner);

  gint response = gtk_dialog_run(GTK_DIALOG(widget));
  GtkPrinter *printer = gtk_print_unix_dialog_get_selected_printer(dialog);
  BOOL ok = FALSE;
  if (response == GTK_RESPONSE_OK && printer != nullptr) {
    GtkPrintSettings *settings = gtk_print_unix_dialog_get_settings(dialog); // new reference
    GtkPageSetup *setup = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(dialog));
    WORD current = pd.nFromPage;
    ReadPages(settings, pd, current);
    pd.nCopies = static_cast<WORD>(std::clamp(gtk_print_settings_get_n_copies(settings), 1, 0xFFFF));
    PageGeometry g = GeometryOf(settings, setup);
    g_object_ref(printer);
    auto sink = std::make_unique<GtkJobSink>(printer, settings, setup, g);
    if (pd.Flags & PD_RETURNDC) {
      pd.hDC = CreatePrinterDc(g, std::move(sink));
      ok = pd.hDC != nullptr;
    } else {
      ok = TRUE;
    }
    if (ok) {
      pd.hDevMode = DeviceModeOf(g, gtk_printer_get_name(printer));
      const std::string file = OutputFileOf(printer, settings);
      if (!file.empty()) pd.Flags |= PD_PRINTTOFILE;
      pd.hDevNames = DeviceNamesOf("GTK", gtk_printer_get_name(printer), file);
    }
  }
  gtk_widget_destroy(widget);
  Pump();
  return ok;
}

BOOL FilePrint(PRINTDLGA &pd, const char *path) {
  if (!CairoLoads()) return FALSE;
  PageGeometry g; // A4 portrait at 96 dpi
  const std::string size = EnvValue(TEnvVar::PrintPage);
  if (!size.empty() && !ParsePageSize(size.c_str(), g)) return FALSE;
  pd.Flags &= ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION);
  const std::string range = EnvValue(TEnvVar::PrintRange);
  if (!range.empty()) {
    int from = 0, to = 0;
    if (!ParseRange(range.c_str(), from, to)) return FALSE;
    pd.Flags |= PD_PAGENUMS;
    pd.nFromPage = static_cast<WORD>(std::clamp<int>(from, pd.nMinPage, pd.nMaxPage));
    pd.nToPage = static_cast<WORD>(std::clamp<int>(to, pd.nFromPage, pd.nMaxPage));
  }
  if (pd.nCopies == 0) pd.nCopies = 1;
  if (pd.Flags & PD_RETURNDC) {
    pd.hDC = CreatePrinterDc(g, PdfFileSink(path, g));
    if (pd.hDC == nullptr) return FALSE;
  }
  pd.hDevMode = DeviceModeOf(g, "PDF");
  pd.Flags |= PD_PRINTTOFILE;
  pd.hDevNames = DeviceNamesOf("GTK", "PDF", path);
  return TRUE;
}

} // namespace

BOOL PrintDlgA(LPPRINTDLGA pd) {
  if (pd == nullptr || pd->lStructSize != sizeof(PRINTDLGA)) return FALSE;
  if (pd->nMinPage > pd->nMaxPage) return FALSE;
  pd->hDC = nullptr;
  pd->hDevMode = nullptr;
  pd->hDevNames = nullptr;
  pd->Flags &= ~static_cast<DWORD>(PD_PRINTTOFILE);
  const std::string pdf = EnvValue(TEnvVar::PrintToPdf);
  if (!pdf.empty()) return FilePrint(*pd, pdf.c_str());
  return DialogPrint(*pd);
}

