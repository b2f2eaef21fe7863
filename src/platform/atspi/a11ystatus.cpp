// The accessibility switch of the desktop, read over the session bus with
// libdbus (loaded on first use): one Properties.Get on org.a11y.Bus that does
// not start the bus's service when it is not running.
#include "platform/atspi/a11ystatus.h"

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <type_traits>

namespace qplat::access {

namespace {

// Asks the desktop whether accessibility is on, through a table of libdbus functions looked up at
// run time. The table is filled once and used only if every name was found. The first successful
// query setup leaves an open connection that later calls reuse. A failure at any step reads as
// "off", so callers need no error handling.
struct TDbus {
  bool Loaded = false;
  decltype(&dbus_error_init) ErrorInit = nullptr;
  decltype(&dbus_error_free) ErrorFree = nullptr;
  decltype(&dbus_bus_get_private) BusGetPrivate = nullptr;
  decltype(&dbus_connection_set_exit_on_disconnect) ExitOnDisconnect = nullptr;
  decltype(&dbus_message_new_method_call) NewMethodCall = nullptr;
  decltype(&dbus_message_set_auto_start) SetAutoStart = nullptr;
  decltype(&dbus_message_append_args) AppendArgs = nullptr;
  decltype(&dbus_connection_send_with_reply_and_block) SendAndWait = nullptr;
  decltype(&dbus_message_iter_init) IterInit = nullptr;
  decltype(&dbus_message_iter_get_arg_type) IterType = nullptr;
  decltype(&dbus_message_iter_recurse) IterRecurse = nullptr;
  decltype(&dbus_message_iter_get_basic) IterBasic = nullptr;
  decltype(&dbus_message_unref) Unref = nullptr;
};

TDbus &Dbus() {
  // Runs once per process, so a failed load is remembered too and not tried again.
  static TDbus d = [] {
    TDbus t;
    // The handle stays open because the pointers in the table need the library mapped.
    void *lib = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return t;
    bool all = true;
    auto get = [&](auto &fn, const char *name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      all = all && fn;
    };
    get(t.ErrorInit, "dbus_error_init");
    get(t.ErrorFree, "dbus_error_free");
    get(t.BusGetPrivate, "dbus_bus_get_private");
    get(t.ExitOnDisconnect, "dbus_connection_set_exit_on_disconnect");
    get(t.NewMethodCall, "dbus_message_new_method_call");
    get(t.SetAutoStart, "dbus_message_set_auto_start");
    get(t.AppendArgs, "dbus_message_append_args");
    get(t.SendAndWait, "dbus_connection_send_with_reply_and_block");
    get(t.IterInit, "dbus_message_iter_init");
    get(t.IterType, "dbus_message_iter_get_arg_type");
    get(t.IterRecurse, "dbus_message_iter_recurse");
    get(t.IterBasic, "dbus_message_iter_get_basic");
    get(t.Unref, "dbus_message_unref");
    t.Loaded = all;
    return t;
  }();
  return d;
}

} // namespace

bool AccessibilityEnabled() {
  TDbus &d = Dbus();
  if (!d.Loaded) return false;
  static DBusConnection *bus = nullptr; // kept: the question is asked again while the reader runs
  DBusError error;
  d.ErrorInit(&error);
  // A failed connection leaves bus null, so the next call tries again.
  if (!bus) {
    // A private connection is not shared with other libdbus users in the process, so the setting
    // below touches this one alone.
    bus = d.BusGetPrivate(DBUS_BUS_SESSION, &error);
    if (!bus) {
      d.ErrorFree(&error);
      return false;
    }
    // libdbus by default ends the process when a bus connection drops; losing the session bus must
    // not close the reader.
    d.ExitOnDisconnect(bus, FALSE);
  }
  DBusMessage *call = d.NewMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
  if (!call) return false;
  d.SetAutoStart(call, FALSE);
  const char *iface = "org.a11y.Status", *name = "IsEnabled";
  d.AppendArgs(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  // Blocks the caller for up to 500 ms. An error or a timeout gives a null reply and leaves
  // enabled false.
  DBusMessage *reply = d.SendAndWait(bus, call, 500, &error);
  d.Unref(call);
  bool enabled = false;
  if (reply) {
    DBusMessageIter it, value;
    // Properties.Get wraps its value in a variant, so the boolean is one level down. Both types
    // are checked first because IterBasic writes whatever type is there.
    if (d.IterInit(reply, &it) && d.IterType(&it) == DBUS_TYPE_VARIANT) {
      d.IterRecurse(&it, &value);
      if (d.IterType(&value) == DBUS_TYPE_BOOLEAN) {
        // dbus_bool_t is 32 bits wide; reading straight into a bool would overwrite its
        // neighbours.
        dbus_bool_t b = FALSE;
        d.IterBasic(&value, &b);
        enabled = b != FALSE;
      }
    }
    d.Unref(reply);
  }
  d.ErrorFree(&error);
  return enabled;
}

} // namespace qplat::access
