// The Linux side of the accessible tree: ATK objects over each window's
// nodes, carried to AT-SPI2 (and Orca) by the atk-bridge. The bridge talks
// D-Bus from GLib's main context, which the message loops serve as their
// guest; actions a screen reader asks for are posted back to the window and
// run from its own loop, as on Windows.
#include "platform/win32.h"
#include "base/environment.h"
#include "platform/emulation/display.h"
#include "platform/emulation/loopguest.h"
#include "platform/atspi/a11ystatus.h"
#include "platform/atspi/atk_lazy.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr UINT ActionMessage = 0x8000 + 0x131; // wParam node, lParam 1 = focus
constexpr int32_t FrameId = -2;                // the window frame around a document root

std::map<HWND, TAccSource *> &Sources() {
  static std::map<HWND, TAccSource *> sources;
  return sources;
}
std::vector<HWND> &Order() { // top-level windows in the order they came
  static std::vector<HWND> order;
  return order;
}

TAccSource *SourceOf(HWND w) {
  auto it = Sources().find(w);
  return it == Sources().end() ? nullptr : it->second;
}

bool Active = false;
AtkObject *Application = nullptr;

// ---------------------------------------------------------------- objects

struct QuorlinNode {
  AtkObject Parent;
  HWND Window;
  int32_t Id;
};
struct QuorlinNodeClass {
  AtkObjectClass Parent;
};

std::map<std::pair<HWND, int32_t>, AtkObject *> &Objects() {
  static std::map<std::pair<HWND, int32_t>, AtkObject *> objects;
  return objects;
}

const TAccNode *NodeOf(AtkObject *o) {
  auto *n = reinterpret_cast<QuorlinNode *>(o);
  TAccSource *s = SourceOf(n->Window);
  if (!s) return nullptr;
  const TAccTree &t = s->AccessibleTree();
  if (n->Id == FrameId) return t.Empty() ? nullptr : &t.Root();
  return t.Find(n->Id);
}

bool IsFrame(AtkObject *o) { return reinterpret_cast<QuorlinNode *>(o)->Id == FrameId; }

GType NodeType(TAccRole role, bool frame);
AtkObject *ObjectFor(HWND w, int32_t id);

AtkRole AtkRoleOf(TAccRole r) {
  switch (r) {
  case TAccRole::Document: return ATK_ROLE_DOCUMENT_FRAME;
  case TAccRole::Dialog: return ATK_ROLE_DIALOG;
  case TAccRole::Page: return ATK_ROLE_PAGE;
  case TAccRole::Text: return ATK_ROLE_LABEL;
  case TAccRole::Link: return ATK_ROLE_LINK;
  case TAccRole::Button: return ATK_ROLE_PUSH_BUTTON;
  case TAccRole::Slider: return ATK_ROLE_SLIDER;
  }
  return ATK_ROLE_UNKNOWN;
}

const gchar *NodeName(AtkObject *o) {
  static std::string keep[4];
  static int next = 0;
  const TAccNode *n = NodeOf(o);
  if (!n) return "";
  std::string &k = keep[next++ % 4];
  // A page's name is its text, as on Windows; ATK readers take the text
  // from the text interface, so the page is named by its position instead.
  k = n->Role == TAccRole::Page ? n->Value : n->Name;
  return k.c_str();
}

const gchar *NodeDescription(AtkObject *o) {
  static std::string keep;
  const TAccNode *n = NodeOf(o);
  keep = n ? (IsFrame(o) ? std::string() : n->Role == TAccRole::Document ? n->Value : n->Description) : "";
  return keep.c_str();
}

AtkRole NodeRole(AtkObject *o) {
  const TAccNode *n = NodeOf(o);
  if (IsFrame(o)) return ATK_ROLE_FRAME;
  return n ? AtkRoleOf(n->Role) : ATK_ROLE_INVALID;
}

gint NodeChildCount(AtkObject *o) {
  if (IsFrame(o)) return NodeOf(o) ? 1 : 0;
  const TAccNode *n = NodeOf(o);
  return n ? static_cast<gint>(n->Children.size()) : 0;
}

AtkObject *NodeChild(AtkObject *o, gint i) {
  auto *q = reinterpret_cast<QuorlinNode *>(o);
  if (IsFrame(o)) return i == 0 && NodeOf(o) ? static_cast<AtkObject *>(qplat::access::Ref(ObjectFor(q->Window, 0))) : nullptr;
  const TAccNode *n = NodeOf(o);
  if (!n || i < 0 || static_cast<size_t>(i) >= n->Children.size()) return nullptr;
  return static_cast<AtkObject *>(qplat::access::Ref(ObjectFor(q->Window, n->Children[static_cast<size_t>(i)])));
}

AtkObject *NodeParent(AtkObject *o) {
  auto *q = reinterpret_cast<QuorlinNode *>(o);
  if (IsFrame(o)) return Application;
  const TAccNode *n = NodeOf(o);
  if (!n) return nullptr;
  if (n->Parent >= 0) return ObjectFor(q->Window, n->Parent);
  return n->Role == TAccRole::Document ? ObjectFor(q->Window, FrameId) : Application;
}

gint NodeIndex(AtkObject *o) {
  auto *q = reinterpret_cast<QuorlinNode *>(o);
  const TAccNode *n = NodeOf(o);
  if (!n) return -1;
  if (IsFrame(o) || (n->Parent < 0 && n->Role != TAccRole::Document)) {
    int i = 0;
    for (HWND w : Order()) {
      if (w == q->Window) return i;
      i++;
    }
    return -1;
  }
  if (n->Parent < 0) return 0;
  TAccSource *s = SourceOf(q->Window);
  const TAccNode *p = s->AccessibleTree().Find(n->Parent);
  for (size_t i = 0; p && i < p->Children.size(); i++)
    if (p->Children[i] == n->Id) return static_cast<gint>(i);
  return -1;
}

AtkStateSet *NodeStates(AtkObject *o) {
  AtkStateSet *set = atk_state_set_new();
  const TAccNode *n = NodeOf(o);
  if (!n) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  atk_state_set_add_state(set, ATK_STATE_SHOWING);
  if (IsFrame(o)) {
    atk_state_set_add_state(set, ATK_STATE_ACTIVE);
    return set;
  }
  if (n->State & AccFocusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  if (n->State & AccFocused) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  if (n->State & AccUnavailable) {
    atk_state_set_remove_state(set, ATK_STATE_ENABLED);
    atk_state_set_remove_state(set, ATK_STATE_SENSITIVE);
  }
  if (n->State & AccReadOnly) atk_state_set_add_state(set, ATK_STATE_READ_ONLY);
  if (n->State & AccDefault) atk_state_set_add_state(set, ATK_STATE_DEFAULT);
  if (n->Role == TAccRole::Page || n->Role == TAccRole::Text) atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  if (n->Parent < 0) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  return set;
}

// Component: bounds on the screen (the windows have no frame, so the
// client area starts at the window's corner).
void ComponentExtents(AtkComponent *c, gint *x, gint *y, gint *w, gint *h, AtkCoordType type) {
  *x = *y = *w = *h = 0;
  auto *q = reinterpret_cast<QuorlinNode *>(c);
  const TAccNode *n = NodeOf(ATK_OBJECT(c));
  if (!n) return;
  RECT r{};
  GetWindowRect(q->Window, &r);
  const bool window = type != ATK_XY_SCREEN;
  *x = n->Left + (window ? 0 : r.left);
  *y = n->Top + (window ? 0 : r.top);
  *w = n->Width;
  *h = n->Height;
}

gboolean ComponentFocus(AtkComponent *c) {
  auto *q = reinterpret_cast<QuorlinNode *>(c);
  if (!NodeOf(ATK_OBJECT(c))) return FALSE;
  return PostMessageA(q->Window, ActionMessage, static_cast<WPARAM>(q->Id < 0 ? 0 : q->Id), 1) ? TRUE : FALSE;
}

void ComponentInit(AtkComponentIface *i) {
  i->get_extents = ComponentExtents;
  i->grab_focus = ComponentFocus;
}

// Action: the default action, run from the window's loop.
gint ActionCount(AtkAction *a) {
  const TAccNode *n = NodeOf(ATK_OBJECT(a));
  return n && !n->DefaultAction.empty() ? 1 : 0;
}
gboolean ActionDo(AtkAction *a, gint i) {
  auto *q = reinterpret_cast<QuorlinNode *>(a);
  if (i != 0 || ActionCount(a) == 0) return FALSE;
  return PostMessageA(q->Window, ActionMessage, static_cast<WPARAM>(q->Id), 0) ? TRUE : FALSE;
}
const gchar *ActionName(AtkAction *a, gint i) {
  const TAccNode *n = NodeOf(ATK_OBJECT(a));
  if (i != 0 || !n || n->DefaultAction.empty()) return nullptr;
  // The name is the AT-SPI verb; the localised one is the description.
  return n->Role == TAccRole::Link ? "jump" : "press";
}
const gchar *ActionLocalised(AtkAction *a, gint i) {
  static std::string keep;
  const TAccNode *n = NodeOf(ATK_OBJECT(a));
  if (i != 0 || !n) return nullptr;
  keep = n->DefaultAction;
  return keep.c_str();
}
void ActionInit(AtkActionIface *i) {
  i->get_n_actions = ActionCount;
  i->do_action = ActionDo;
  i->get_name = ActionName;
  i->get_localized_name = ActionLocalised;
  i->get_description = ActionLocalised;
}

// Text: a page's or a message's text, offsets in characters.
std::u32string Decoded(const std::string &s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); k++)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}
// Characters start to end (-1: the end) as a string GLib frees.
gchar *Slice(const std::u32string &u, gint start, gint end) {
  const gint n = static_cast<gint>(u.size());
  if (end < 0 || end > n) end = n;
  if (start < 0) start = 0;
  if (start > end) start = end;
  std::string out;
  for (gint i = start; i < end; i++) {
    const char32_t c = u[static_cast<size_t>(i)];
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return g_strndup(out.data(), out.size());
}
std::u32string TextOf(AtkText *t) {
  const TAccNode *n = NodeOf(ATK_OBJECT(t));
  return n ? Decoded(n->Name) : std::u32string();
}
gchar *TextGet(AtkText *t, gint start, gint end) { return Slice(TextOf(t), start, end); }
gint TextCount(AtkText *t) { return static_cast<gint>(TextOf(t).size()); }
gunichar TextCharAt(AtkText *t, gint offset) {
  const std::u32string u = TextOf(t);
  return offset < 0 || static_cast<size_t>(offset) >= u.size() ? 0 : u[static_cast<size_t>(offset)];
}
gint TextCaret(AtkText *) { return 0; }
// The unit around an offset: a character, a word (to the next space) or a
// line (to the next line break); sentences and paragraphs read as lines.
gchar *TextAt(AtkText *t, gint offset, AtkTextGranularity g, gint *start, gint *end) {
  const std::u32string u = TextOf(t);
  const gint n = static_cast<gint>(u.size());
  if (offset < 0) offset = 0;
  if (offset > n) offset = n;
  gint a = offset, b = offset;
  if (g == ATK_TEXT_GRANULARITY_CHAR) {
    b = offset < n ? offset + 1 : n;
  } else {
    const char32_t stop = g == ATK_TEXT_GRANULARITY_WORD ? U' ' : U'\n';
    auto breaks = [&](char32_t c) { return c == U'\n' || c == stop; };
    while (a > 0 && !breaks(u[static_cast<size_t>(a - 1)])) a--;
    while (b < n && !breaks(u[static_cast<size_t>(b)])) b++;
    if (b < n) b++; // the break belongs to the unit before it
  }
  *start = a;
  *end = b;
  return Slice(u, a, b);
}
gint TextSelections(AtkText *) { return 0; }
gchar *TextSelection(AtkText *, gint, gint *start, gint *end) {
  *start = *end = 0;
  return nullptr;
}
void TextInit(AtkTextIface *i) {
  i->get_text = TextGet;
  i->get_character_count = TextCount;
  i->get_character_at_offset = TextCharAt;
  i->get_caret_offset = TextCaret;
  i->get_string_at_offset = TextAt;
  i->get_n_selections = TextSelections;
  i->get_selection = TextSelection;
}

// Value: the slider's page.
void ValueCurrent(AtkValue *v, gdouble *value, gchar **text) {
  const TAccNode *n = NodeOf(ATK_OBJECT(v));
  *value = n ? n->Current : 0;
  if (text) *text = n ? g_strndup(n->Value.data(), n->Value.size()) : g_strndup("", 0);
}
AtkRange *ValueRange(AtkValue *v) {
  const TAccNode *n = NodeOf(ATK_OBJECT(v));
  return n ? atk_range_new(n->Minimum, n->Maximum, nullptr) : nullptr;
}
void ValueSet(AtkValue *v, gdouble value) {
  auto *q = reinterpret_cast<QuorlinNode *>(v);
  if (TAccSource *s = SourceOf(q->Window)) s->SetCurrentValue(q->Id, value);
}
gdouble ValueIncrement(AtkValue *) { return 1; }
void ValueInit(AtkValueIface *i) {
  i->get_value_and_text = ValueCurrent;
  i->get_range = ValueRange;
  i->set_value = ValueSet;
  i->get_increment = ValueIncrement;
}

void WindowInit(AtkWindowIface *) {}

void NodeClassInit(gpointer klass, gpointer) {
  auto *k = ATK_OBJECT_CLASS(klass);
  k->get_name = NodeName;
  k->get_description = NodeDescription;
  k->get_role = NodeRole;
  k->get_n_children = NodeChildCount;
  k->ref_child = NodeChild;
  k->get_parent = NodeParent;
  k->get_index_in_parent = NodeIndex;
  k->ref_state_set = NodeStates;
}

// One type per set of interfaces: a reader asks an object for an interface
// only when its type has it.
enum : unsigned { WithAction = 1, WithText = 2, WithValue = 4, WithWindow = 8 };

GType TypeWith(unsigned set) {
  static std::map<unsigned, GType> types;
  auto it = types.find(set);
  if (it != types.end()) return it->second;
  GTypeInfo info{};
  info.class_size = sizeof(QuorlinNodeClass);
  info.class_init = NodeClassInit;
  info.instance_size = sizeof(QuorlinNode);
  const std::string name = "QuorlinNode" + std::to_string(set);
  const GType type = g_type_register_static(ATK_TYPE_OBJECT, name.c_str(), &info, GTypeFlags(0));
  // Through void (*)(void), as G_CALLBACK does: each init takes its own
  // interface type where GLib's signature says gpointer.
  auto add = [type](GType iface, void (*init)(void)) {
    GInterfaceInfo i{reinterpret_cast<GInterfaceInitFunc>(init), nullptr, nullptr};
    g_type_add_interface_static(type, iface, &i);
  };
  add(ATK_TYPE_COMPONENT, reinterpret_cast<void (*)(void)>(ComponentInit));
  if (set & WithAction) add(ATK_TYPE_ACTION, reinterpret_cast<void (*)(void)>(ActionInit));
  if (set & WithText) add(ATK_TYPE_TEXT, reinterpret_cast<void (*)(void)>(TextInit));
  if (set & WithValue) add(ATK_TYPE_VALUE, reinterpret_cast<void (*)(void)>(ValueInit));
  if (set & WithWindow) add(ATK_TYPE_WINDOW, reinterpret_cast<void (*)(void)>(WindowInit));
  types[set] = type;
  return type;
}

GType NodeType(TAccRole role, bool frame) {
  if (frame) return TypeWith(WithWindow);
  switch (role) {
  case TAccRole::Page:
  case TAccRole::Text: return TypeWith(WithText);
  case TAccRole::Link: return TypeWith(WithAction | WithText);
  case TAccRole::Button: return TypeWith(WithAction);
  case TAccRole::Slider: return TypeWith(WithValue);
  case TAccRole::Dialog: return TypeWith(WithWindow);
  case TAccRole::Document: return TypeWith(0);
  }
  return TypeWith(0);
}

// The object of a node, made on first use and kept while its window lives
// (AT-SPI names objects by path; the same node keeps its path). A node of
// another role under a kept id gets a new object.
AtkObject *ObjectFor(HWND w, int32_t id) {
  TAccSource *s = SourceOf(w);
  const TAccTree *t = s ? &s->AccessibleTree() : nullptr;
  const TAccNode *n = t ? (id == FrameId ? (t->Empty() ? nullptr : &t->Root()) : t->Find(id)) : nullptr;
  const GType type = NodeType(n ? n->Role : TAccRole::Text, id == FrameId);
  auto key = std::make_pair(w, id);
  auto it = Objects().find(key);
  if (it != Objects().end()) {
    if (G_OBJECT_TYPE(it->second) == type) return it->second;
    atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
    qplat::access::Unref(it->second);
    Objects().erase(it);
  }
  auto *o = reinterpret_cast<AtkObject *>(g_object_new_with_properties(type, 0, nullptr, nullptr));
  auto *q = reinterpret_cast<QuorlinNode *>(o);
  q->Window = w;
  q->Id = id;
  o->role = NodeRole(o);
  Objects()[key] = o;
  return o;
}

// The application: the root AT-SPI asks for, with the windows as children.
struct QuorlinApp {
  AtkObject Parent;
};
struct QuorlinAppClass {
  AtkObjectClass Parent;
};
AtkObject *TopOf(HWND w) {
  TAccSource *s = SourceOf(w);
  if (!s || s->AccessibleTree().Empty()) return nullptr;
  return ObjectFor(w, s->AccessibleTree().Root().Role == TAccRole::Document ? FrameId : 0);
}
gint AppChildCount(AtkObject *) { return static_cast<gint>(Order().size()); }
AtkObject *AppChild(AtkObject *, gint i) {
  if (i < 0 || static_cast<size_t>(i) >= Order().size()) return nullptr;
  AtkObject *o = TopOf(Order()[static_cast<size_t>(i)]);
  return o ? static_cast<AtkObject *>(qplat::access::Ref(o)) : nullptr;
}
const gchar *AppName(AtkObject *) { return "Quorlin"; }
void AppClassInit(gpointer klass, gpointer) {
  auto *k = ATK_OBJECT_CLASS(klass);
  k->get_n_children = AppChildCount;
  k->ref_child = AppChild;
  k->get_name = AppName;
}
AtkObject *MakeApplication() {
  GTypeInfo info{};
  info.class_size = sizeof(QuorlinAppClass);
  info.class_init = AppClassInit;
  info.instance_size = sizeof(QuorlinApp);
  const GType type = g_type_register_static(ATK_TYPE_OBJECT, "QuorlinApplication", &info, GTypeFlags(0));
  auto *o = reinterpret_cast<AtkObject *>(g_object_new_with_properties(type, 0, nullptr, nullptr));
  o->role = ATK_ROLE_APPLICATION;
  return o;
}

AtkObject *UtilRoot() { return Application; }
const gchar *UtilToolkit() { return "Quorlin"; }
const gchar *UtilVersion() { return "1"; }

AtkUtilClass *Util = nullptr;

void Serve() {
  // GTK, loaded for the print dialog, sets its own root while its dialog
  // runs; back in the reader's loops the reader's windows are the root again.
  if (Util && Util->get_root != UtilRoot) Util->get_root = UtilRoot;
  for (int i = 0; i < 64 && qplat::access::Iterate(nullptr, FALSE); i++) {
  }
}

void Load() {
  if (!qplat::access::BridgeLoads()) {
    qplat::SetLoopGuest(nullptr, 0);
    return;
  }
  auto *util = static_cast<AtkUtilClass *>(g_type_class_ref(ATK_TYPE_UTIL));
  Util = util;
  util->get_root = UtilRoot;
  util->get_toolkit_name = UtilToolkit;
  util->get_toolkit_version = UtilVersion;
  Application = MakeApplication();
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    qplat::SetLoopGuest(nullptr, 0);
    return;
  }
  Active = true;
  // D-Bus requests are answered within 50 ms while the loop waits.
  qplat::SetLoopGuest(Serve, 50);
}

// Until the desktop asks for accessibility the bridge stays unloaded (GLib
// and ATK cost a reader nothing then); the question is asked again every
// two seconds, so a screen reader started later finds the reader.
void AskAgain() {
  static DWORD last = 0;
  const DWORD now = GetTickCount();
  if (last != 0 && now - last < 2000) return;
  last = now;
  if (qplat::access::AccessibilityEnabled()) Load();
}

// The bridge starts when the desktop asks for accessibility (or
// QUORLIN_ACCESSIBILITY=1 says so), with a session bus to carry it and a
// real display; NO_AT_BRIDGE=1 keeps it off, as for GTK programs.
void Start() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  const char *off = std::getenv("NO_AT_BRIDGE");
  if (off && std::strcmp(off, "1") == 0) return;
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !std::getenv("AT_SPI_BUS_ADDRESS")) return;
  if (qplat::CurrentDisplay().IsHeadless()) return;
  if (EnvValue(TEnvVar::Accessibility) == "1" || qplat::access::AccessibilityEnabled()) {
    Load();
    return;
  }
  qplat::SetLoopGuest(AskAgain, 2000);
}

} // namespace

void AccessibleAttach(HWND window, TAccSource *source) {
  Sources()[window] = source;
  Order().push_back(window);
  Start();
  if (!Active) return;
  const gint index = static_cast<gint>(Order().size() - 1);
  if (AtkObject *top = TopOf(window)) qplat::access::SignalEmit()(Application, "children-changed::add", index, top);
}

void AccessibleDetach(HWND window) {
  if (!Sources().count(window)) return;
  gint index = 0;
  for (HWND w : Order()) {
    if (w == window) break;
    index++;
  }
  AtkObject *top = Active ? TopOf(window) : nullptr;
  if (top) qplat::access::Ref(top);
  Sources().erase(window);
  std::erase(Order(), window);
  for (auto it = Objects().begin(); it != Objects().end();) {
    if (it->first.first == window) {
      if (Active) atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
      qplat::access::Unref(it->second);
      it = Objects().erase(it);
    } else {
      ++it;
    }
  }
  if (top) {
    qplat::access::SignalEmit()(Application, "children-changed::remove", index, top);
    qplat::access::Unref(top);
  }
}

bool AccessibleAnswer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result) {
  if (msg != ActionMessage) return false;
  if (TAccSource *s = SourceOf(window)) {
    if (lParam == 1) s->TakeFocus(static_cast<int32_t>(wParam));
    else s->DoDefaultAction(static_cast<int32_t>(wParam));
  }
  result = 0;
  return true;
}

void AccessibleNotify(HWND window, TAccEvent event, int32_t node) {
  if (!Active || !SourceOf(window)) return;
  AtkObject *o = ObjectFor(window, node);
  switch (event) {
  case TAccEvent::NameChange:
    g_object_notify(G_OBJECT(o), "accessible-name");
    break;
  case TAccEvent::ValueChange:
    if (NodeRole(o) == ATK_ROLE_SLIDER) g_object_notify(G_OBJECT(o), "accessible-value");
    else g_object_notify(G_OBJECT(o), "accessible-description");
    break;
  case TAccEvent::Focus:
    if (node == 0)
      if (AtkObject *top = TopOf(window)) qplat::access::SignalEmit()(top, "activate");
    atk_object_notify_state_change(o, ATK_STATE_FOCUSED, TRUE);
    break;
  case TAccEvent::Alert:
    if (AtkObject *top = TopOf(window)) {
      qplat::access::SignalEmit()(top, "create");
      qplat::access::SignalEmit()(top, "activate");
    }
    break;
  case TAccEvent::Reordered: {
    // The pages and links were replaced: the reader reads the new ones.
    const gint n = NodeChildCount(o);
    for (gint i = 0; i < n; i++) {
      AtkObject *c = NodeChild(o, i);
      if (!c) continue;
      qplat::access::SignalEmit()(o, "children-changed::add", i, c);
      if (NodeRole(c) == ATK_ROLE_PAGE) {
        qplat::access::SignalEmit()(c, "text-changed::insert", 0, TextCount(ATK_TEXT(c)));
      }
      qplat::access::Unref(c);
    }
    break;
  }
  }
  Serve();
}

bool AccessibleActive() { return Active; }
