// The AT-SPI bridge, ATK, GObject and GLib are not linked: the functions the
// accessibility back end calls are defined in atk_lazy.cpp and load the
// bridge's library on first use, so a reader without a screen reader's bus
// never maps them.
#pragma once

#include <glib-object.h>

namespace qplat::access {
// Loads the bridge (once); false with a reason on standard error when it
// is missing. Nothing else here may be called before it said true.
bool BridgeLoads();
// g_signal_emit_by_name, which takes its arguments as a variable list.
using TSignalEmit = void (*)(gpointer instance, const gchar *detailed_signal, ...);
TSignalEmit SignalEmit();
gboolean Iterate(GMainContext *context, gboolean mayBlock);
gpointer Ref(gpointer object);
void Unref(gpointer object);
} // namespace qplat::access
