// The GTK, GLib and cairo functions the print dialog and print jobs call are
// not linked: each is defined here and loads its library on the first call,
// so the reader starts without GTK and the forty-odd libraries it brings
// along, and loads them only when printing starts. Each forwarder has the
// signature of the library's own header, which the compiler holds it to.
//
// The sonames are those of the libraries found when the build was configured
// (cmake/LazyLibraries.cmake); the Debian package depends on them.
#include "platform/gtkprint/gtk_lazy.h"
#include "base/environment.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Loads the two printing libraries on demand and hands out the addresses of their functions. An
// object of this type holds the load state of one library, shared by everything below. A
// forwarder's first call goes through Symbol to Open, which runs dlopen once and records either
// the handle or the reason for failure; later calls use the address the forwarder has kept.
// CairoLoads and GtkLoads reach the same Open through Usable, but answer false where Symbol
// throws. Callers should therefore ask them before the first forwarded call, so that a missing
// library shows up as an answer and not as an exception.
struct TPrintLibrary {
  explicit TPrintLibrary(const char *soname) : Soname(soname) {}
  // Kept as a pointer, not copied, so the text passed in must live as long as the object.
  const char *Soname;
  // Guards the single load attempt. A once_flag can be neither copied nor moved, which is why the
  // functions below take the library by reference.
  std::once_flag Once;
  // Null both before the first attempt and after a failed one, so it says something only once Open
  // has returned. It is not closed here, because the forwarders keep addresses that point into the
  // library.
  void *Handle = nullptr;
  // Written only inside Open's call_once and read only after Open has returned, so it needs no
  // lock of its own.
  std::string Why; // the loader's reason when it failed
};

// Constructing these stores the name and loads nothing; the first Open does that.
TPrintLibrary Cairo(QUORLIN_CAIRO_SONAME);
// Also serves the g_ functions: dlsym on a handle searches the library's dependencies as well, so
// GLib's functions are found through GTK's handle.
TPrintLibrary Gtk(QUORLIN_GTK_SONAME);

// Returns the handle, or null if the library did not load. The result is final for the process: a
// failed dlopen still completes the call_once, so a library installed later is not noticed until a
// restart. Threads that arrive during the first attempt wait for it to end.
void *Open(TPrintLibrary &lib) {
  std::call_once(lib.Once, [&lib] {
    // A copy, so that a changed name affects only the lookup; messages built from Soname still
    // show the real one.
    std::string name = lib.Soname;
    // For the tests of a missing library: that soname is looked for under a
    // name no library has.
    if (name == EnvValue(TEnvVar::TestHideLibrary)) name += ".hidden";
    // Global: GTK's own modules (print back ends, themes) find it there.
    lib.Handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!lib.Handle) {
      // Has to be read before any other dl call, since the loader keeps only its latest message
      // and reading it clears it. The text belongs to the loader, hence the copy into Why.
      const char *why = dlerror();
      lib.Why = why ? why : "it does not load";
    }
  });
  // Can be read without a lock, as call_once makes the finished load visible to every thread that
  // passes it.
  return lib.Handle;
}

// Finds one function by name, loading the library if need be. It never returns null: a library
// that does not load and a name it lacks both end in a runtime_error naming the library.
void *Symbol(TPrintLibrary &lib, const char *name) {
  void *handle = Open(lib);
  // A forwarder must return whatever type the real function has, which leaves no common value for
  // failure, so it is reported by exception.
  if (!handle) throw std::runtime_error(std::string("printing needs ") + lib.Soname + ": " + lib.Why);
  dlerror();
  // The search has to go through this handle. The forwarders bear the same names as the real
  // functions, and a search of the whole program could find the forwarder itself, which would then
  // call itself without end.
  void *symbol = dlsym(handle, name);
  if (!symbol) throw std::runtime_error(std::string("printing needs ") + lib.Soname + ", which has no " + name);
  return symbol;
}

// The variant of Open that does not throw for a library that fails to load. Asking is also what
// loads it, so a true answer means it is now in memory.
bool Usable(TPrintLibrary &lib) {
  if (Open(lib)) return true;
  // One flag for both libraries, so at most one line is printed per process, about the first that
  // failed. If CairoLoads has reported cairo, a later GtkLoads returns false silently.
  static std::once_flag told;
  std::call_once(told, [&lib] { std::fprintf(stderr, "quorlin: printing needs %s: %s\n", lib.Soname, lib.Why.c_str()); });
  return false;
}

} // namespace

namespace qplat::print {

// True says that the library loaded, not that it has every function forwarded below; one it lacks
// still throws at its first call.
bool CairoLoads() { return Usable(Cairo); }
// Cairo is tried first, and if it fails GTK is not loaded at all. Both are required because the
// print job's surface comes from GTK and is drawn on through the cairo forwarders.
bool GtkLoads() { return Usable(Cairo) && Usable(Gtk); }

} // namespace qplat::print

// Defines NAME with the header's signature; the library's function is looked
// up once, on the first call.
#define QUORLIN_LAZY_PRINT(lib, type, name, params, args)                                   \
  type(name) params {                                                                    \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(lib, #name));       \
    return real args;                                                                     \
  }

extern "C" {

// This one becomes cairo_t *(cairo_create)(cairo_surface_t *target), whose static holds the
// address found by Symbol(Cairo, "cairo_create"). The parentheses around the name stop a header's
// function-like macro of the same name, as GLib has for g_object_ref, from expanding in the
// definition. If Symbol throws, the static stays uninitialised and the next call looks again, but
// a failed load is not retried, so it throws again. To forward another function, add a line with
// the library whose handle reaches it; the arguments must repeat the parameter names in order.
QUORLIN_LAZY_PRINT(Cairo, cairo_t *, cairo_create, (cairo_surface_t *target), (target))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_destroy, (cairo_t *cr), (cr))
QUORLIN_LAZY_PRINT(Cairo, cairo_pattern_t *, cairo_get_source, (cairo_t *cr), (cr))
QUORLIN_LAZY_PRINT(Cairo, cairo_surface_t *, cairo_image_surface_create_for_data, (unsigned char *data, cairo_format_t format, int width, int height, int stride), (data, format, width, height, stride))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_paint, (cairo_t *cr), (cr))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_pattern_set_filter, (cairo_pattern_t *pattern, cairo_filter_t filter), (pattern, filter))
QUORLIN_LAZY_PRINT(Cairo, cairo_surface_t *, cairo_pdf_surface_create_for_stream, (cairo_write_func_t write_func, void *closure, double width_in_points, double height_in_points), (write_func, closure, width_in_points, height_in_points))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_pdf_surface_set_metadata, (cairo_surface_t *surface, cairo_pdf_metadata_t metadata, const char *utf8), (surface, metadata, utf8))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_pdf_surface_set_size, (cairo_surface_t *surface, double width_in_points, double height_in_points), (surface, width_in_points, height_in_points))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_ps_surface_set_size, (cairo_surface_t *surface, double width_in_points, double height_in_points), (surface, width_in_points, height_in_points))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_scale, (cairo_t *cr, double sx, double sy), (cr, sx, sy))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_set_source_surface, (cairo_t *cr, cairo_surface_t *surface, double x, double y), (cr, surface, x, y))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_show_page, (cairo_t *cr), (cr))
QUORLIN_LAZY_PRINT(Cairo, cairo_status_t, cairo_status, (cairo_t *cr), (cr))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_surface_destroy, (cairo_surface_t *surface), (surface))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_surface_finish, (cairo_surface_t *surface), (surface))
QUORLIN_LAZY_PRINT(Cairo, cairo_surface_type_t, cairo_surface_get_type, (cairo_surface_t *surface), (surface))
QUORLIN_LAZY_PRINT(Cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t *surface), (surface))
QUORLIN_LAZY_PRINT(Cairo, void, cairo_translate, (cairo_t *cr, double tx, double ty), (cr, tx, ty))

QUORLIN_LAZY_PRINT(Gtk, gchar *, g_build_filenamev, (gchar **args), (args))
QUORLIN_LAZY_PRINT(Gtk, void, g_error_free, (GError *error), (error))
QUORLIN_LAZY_PRINT(Gtk, gboolean, g_file_test, (const gchar *filename, GFileTest test), (filename, test))
QUORLIN_LAZY_PRINT(Gtk, gchar*, g_filename_from_utf8, (const gchar *utf8string, gssize len, gsize *bytes_read, gsize *bytes_written, GError **error), (utf8string, len, bytes_read, bytes_written, error))
QUORLIN_LAZY_PRINT(Gtk, gchar *, g_filename_to_uri, (const gchar *filename, const gchar *hostname, GError **error), (filename, hostname, error))
QUORLIN_LAZY_PRINT(Gtk, void, g_free, (gpointer mem), (mem))
QUORLIN_LAZY_PRINT(Gtk, const gchar *, g_get_home_dir, (void), ())
QUORLIN_LAZY_PRINT(Gtk, const gchar *, g_get_user_special_dir, (GUserDirectory directory), (directory))
QUORLIN_LAZY_PRINT(Gtk, gboolean, g_main_context_iteration, (GMainContext *context, gboolean may_block), (context, may_block))
QUORLIN_LAZY_PRINT(Gtk, gpointer, g_object_ref, (gpointer object), (object))
QUORLIN_LAZY_PRINT(Gtk, void, g_object_unref, (gpointer object), (object))
QUORLIN_LAZY_PRINT(Gtk, GTypeInstance*, g_type_check_instance_cast, (GTypeInstance *instance, GType iface_type), (instance, iface_type))
QUORLIN_LAZY_PRINT(Gtk, GType, gtk_dialog_get_type, (void), ())
QUORLIN_LAZY_PRINT(Gtk, gint, gtk_dialog_run, (GtkDialog *dialog), (dialog))
QUORLIN_LAZY_PRINT(Gtk, gboolean, gtk_events_pending, (void), ())
QUORLIN_LAZY_PRINT(Gtk, gboolean, gtk_init_check, (int *argc, char ***argv), (argc, argv))
QUORLIN_LAZY_PRINT(Gtk, gboolean, gtk_main_iteration, (void), ())
QUORLIN_LAZY_PRINT(Gtk, GtkPageSetup *, gtk_page_setup_copy, (GtkPageSetup *other), (other))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_left_margin, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_page_height, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_page_width, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_paper_height, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_paper_width, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, gdouble, gtk_page_setup_get_top_margin, (GtkPageSetup *setup, GtkUnit unit), (setup, unit))
QUORLIN_LAZY_PRINT(Gtk, cairo_surface_t *, gtk_print_job_get_surface, (GtkPrintJob *job, GError **error), (job, error))
QUORLIN_LAZY_PRINT(Gtk, GtkPrintJob *, gtk_print_job_new, (const gchar *title, GtkPrinter *printer, GtkPrintSettings *settings, GtkPageSetup *page_setup), (title, printer, settings, page_setup))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_job_send, (GtkPrintJob *job, GtkPrintJobCompleteFunc callback, gpointer user_data, GDestroyNotify dnotify), (job, callback, user_data, dnotify))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_job_set_page_ranges, (GtkPrintJob *job, GtkPageRange *ranges, gint n_ranges), (job, ranges, n_ranges))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_job_set_pages, (GtkPrintJob *job, GtkPrintPages pages), (job, pages))
QUORLIN_LAZY_PRINT(Gtk, gint, gtk_print_settings_get_n_copies, (GtkPrintSettings *settings), (settings))
QUORLIN_LAZY_PRINT(Gtk, GtkPageRange *, gtk_print_settings_get_page_ranges, (GtkPrintSettings *settings, gint *num_ranges), (settings, num_ranges))
QUORLIN_LAZY_PRINT(Gtk, GtkPrintPages, gtk_print_settings_get_print_pages, (GtkPrintSettings *settings), (settings))
QUORLIN_LAZY_PRINT(Gtk, gint, gtk_print_settings_get_resolution, (GtkPrintSettings *settings), (settings))
QUORLIN_LAZY_PRINT(Gtk, GtkPrintSettings *, gtk_print_settings_new, (void), ())
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_settings_set, (GtkPrintSettings *settings, const gchar *key, const gchar *value), (settings, key, value))
QUORLIN_LAZY_PRINT(Gtk, const gchar *, gtk_print_settings_get, (GtkPrintSettings *settings, const gchar *key), (settings, key))
QUORLIN_LAZY_PRINT(Gtk, gboolean, gtk_printer_is_virtual, (GtkPrinter *printer), (printer))
QUORLIN_LAZY_PRINT(Gtk, gchar *, g_filename_from_uri, (const gchar *uri, gchar **hostname, GError **error), (uri, hostname, error))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_window_move, (GtkWindow *window, gint x, gint y), (window, x, y))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_widget_get_preferred_size, (GtkWidget *widget, GtkRequisition *minimum, GtkRequisition *natural), (widget, minimum, natural))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_settings_set_n_copies, (GtkPrintSettings *settings, gint num_copies), (settings, num_copies))
QUORLIN_LAZY_PRINT(Gtk, GtkPageSetup *, gtk_print_unix_dialog_get_page_setup, (GtkPrintUnixDialog *dialog), (dialog))
QUORLIN_LAZY_PRINT(Gtk, GtkPrinter *, gtk_print_unix_dialog_get_selected_printer, (GtkPrintUnixDialog *dialog), (dialog))
QUORLIN_LAZY_PRINT(Gtk, GtkPrintSettings *, gtk_print_unix_dialog_get_settings, (GtkPrintUnixDialog *dialog), (dialog))
QUORLIN_LAZY_PRINT(Gtk, GType, gtk_print_unix_dialog_get_type, (void), ())
QUORLIN_LAZY_PRINT(Gtk, GtkWidget *, gtk_print_unix_dialog_new, (const gchar *title, GtkWindow *parent), (title, parent))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_unix_dialog_set_current_page, (GtkPrintUnixDialog *dialog, gint current_page), (dialog, current_page))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_unix_dialog_set_manual_capabilities, (GtkPrintUnixDialog *dialog, GtkPrintCapabilities capabilities), (dialog, capabilities))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_unix_dialog_set_settings, (GtkPrintUnixDialog *dialog, GtkPrintSettings *settings), (dialog, settings))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_print_unix_dialog_set_support_selection, (GtkPrintUnixDialog *dialog, gboolean support_selection), (dialog, support_selection))
QUORLIN_LAZY_PRINT(Gtk, const gchar *, gtk_printer_get_name, (GtkPrinter *printer), (printer))
QUORLIN_LAZY_PRINT(Gtk, void, gtk_widget_destroy, (GtkWidget *widget), (widget))
QUORLIN_LAZY_PRINT(Gtk, GType, gtk_window_get_type, (void), ())
QUORLIN_LAZY_PRINT(Gtk, void, gtk_window_set_keep_above, (GtkWindow *window, gboolean setting), (window, setting))

} // extern "C"
