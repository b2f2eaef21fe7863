// Forwarders of the ATK, GObject, GLib and atk-bridge functions the AT-SPI
// back end calls: each has the library header's signature and looks its
// function up in the bridge's library (and the libraries it depends on)
// on the first call. The soname is the one found when the build was
// configured (cmake/LazyLibraries.cmake).
#include "platform/atspi/atk_lazy.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

void *Bridge = nullptr;
std::string Why;

void *Open() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Local: nothing else of the program looks these names up.
    Bridge = dlopen(QUORLIN_ATKBRIDGE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!Bridge) {
      const char *why = dlerror();
      Why = why ? why : "it does not load";
    }
  });
  return Bridge;
}

void *Symbol(const char *name) {
  if (!Open()) throw std::runtime_error(std::string("screen readers need ") + QUORLIN_ATKBRIDGE_SONAME + ": " + Why);
  dlerror();
  void *symbol = dlsym(Bridge, name);
  if (!symbol) throw std::runtime_error(std::string(QUORLIN_ATKBRIDGE_SONAME) + " and its libraries have no " + name);
  return symbol;
}

} // namespace

namespace qplat::access {

bool BridgeLoads() {
  if (Open()) return true;
  std::fprintf(stderr, "quorlin: screen readers need %s: %s\n", QUORLIN_ATKBRIDGE_SONAME, Why.c_str());
  return false;
}

// GLib's own names are the print back end's forwarders already (it loads
// GLib with GTK); these go to the bridge's copy.
gboolean Iterate(GMainContext *context, gboolean mayBlock) {
  static const auto real = reinterpret_cast<gboolean (*)(GMainContext *, gboolean)>(Symbol("g_main_context_iteration"));
  return real(context, mayBlock);
}
gpointer Ref(gpointer object) {
  static const auto real = reinterpret_cast<gpointer (*)(gpointer)>(Symbol("g_object_ref"));
  return real(object);
}
void Unref(gpointer object) {
  static const auto real = reinterpret_cast<void (*)(gpointer)>(Symbol("g_object_unref"));
  real(object);
}

TSignalEmit SignalEmit() {
  static const auto real = reinterpret_cast<TSignalEmit>(Symbol("g_signal_emit_by_name"));
  return real;
}

} // namespace qplat::access

#define QUORLIN_LAZY_ATK(type, name, params, args)                                       \
  type(name) params {                                                                   \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(#name));           \
    return real args;                                                                    \
  }

extern "C" {

QUORLIN_LAZY_ATK(int, atk_bridge_adaptor_init, (gint *argc, gchar **argv[]), (argc, argv))
QUORLIN_LAZY_ATK(GType, atk_object_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_util_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_component_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_action_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_text_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_value_get_type, (void), ())
QUORLIN_LAZY_ATK(GType, atk_window_get_type, (void), ())
QUORLIN_LAZY_ATK(AtkStateSet *, atk_state_set_new, (void), ())
QUORLIN_LAZY_ATK(gboolean, atk_state_set_add_state, (AtkStateSet *set, AtkStateType type), (set, type))
QUORLIN_LAZY_ATK(gboolean, atk_state_set_remove_state, (AtkStateSet *set, AtkStateType type), (set, type))
QUORLIN_LAZY_ATK(AtkRange *, atk_range_new, (gdouble lower_limit, gdouble upper_limit, const gchar *description), (lower_limit, upper_limit, description))
QUORLIN_LAZY_ATK(void, atk_object_notify_state_change, (AtkObject *accessible, AtkState state, gboolean value), (accessible, state, value))
QUORLIN_LAZY_ATK(GObject *, g_object_new_with_properties, (GType object_type, guint n_properties, const char *names[], const GValue values[]), (object_type, n_properties, names, values))
QUORLIN_LAZY_ATK(void, g_object_notify, (GObject *object, const gchar *property_name), (object, property_name))
QUORLIN_LAZY_ATK(gchar *, g_strndup, (const gchar *str, gsize n), (str, n))
QUORLIN_LAZY_ATK(GType, g_type_register_static, (GType parent_type, const gchar *type_name, const GTypeInfo *info, GTypeFlags flags), (parent_type, type_name, info, flags))
QUORLIN_LAZY_ATK(void, g_type_add_interface_static, (GType instance_type, GType interface_type, const GInterfaceInfo *info), (instance_type, interface_type, info))
QUORLIN_LAZY_ATK(gpointer, g_type_class_ref, (GType type), (type))

} // extern "C"
