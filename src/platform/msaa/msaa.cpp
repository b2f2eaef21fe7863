// The Windows side of the accessible tree: WM_GETOBJECT answered with an
// MSAA IAccessible (LresultFromObject) per node, events through
// NotifyWinEvent. Actions a screen reader asks for are posted back to the
// window, so that they run from its own message loop and never inside the
// incoming call (a page turn animates, the end message is modal).
#include "platform/win32.h"

#include <objbase.h>
#include <oleacc.h>

#include <map>
#include <vector>
#include <string>

namespace {

constexpr UINT ActionMessage = 0x8000 + 0x131; // WM_APP + 0x131: wParam node, lParam 1 = focus

std::map<HWND, TAccSource *> &Sources() {
  static std::map<HWND, TAccSource *> sources;
  return sources;
}

TAccSource *SourceOf(HWND w) {
  auto it = Sources().find(w);
  return it == Sources().end() ? nullptr : it->second;
}

BSTR ToBstr(const std::string &utf8) {
  if (utf8.empty()) return SysAllocString(L"");
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (out) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out, n);
  return out;
}

LONG RoleOf(TAccRole role) {
  switch (role) {
  case TAccRole::Document: return ROLE_SYSTEM_DOCUMENT;
  case TAccRole::Dialog: return ROLE_SYSTEM_DIALOG;
  case TAccRole::Page: return ROLE_SYSTEM_TEXT;
  case TAccRole::Text: return ROLE_SYSTEM_STATICTEXT;
  case TAccRole::Link: return ROLE_SYSTEM_LINK;
  case TAccRole::Button: return ROLE_SYSTEM_PUSHBUTTON;
  case TAccRole::Slider: return ROLE_SYSTEM_SLIDER;
  }
  return ROLE_SYSTEM_CLIENT;
}

LONG StateOf(const TAccNode &n) {
  LONG s = 0;
  if (n.State & AccFocusable) s |= STATE_SYSTEM_FOCUSABLE;
  if (n.State & AccFocused) s |= STATE_SYSTEM_FOCUSED;
  if (n.State & AccUnavailable) s |= STATE_SYSTEM_UNAVAILABLE;
  if (n.State & AccReadOnly) s |= STATE_SYSTEM_READONLY;
  if (n.State & AccDefault) s |= STATE_SYSTEM_DEFAULT;
  if (n.Role == TAccRole::Link) s |= STATE_SYSTEM_LINKED;
  // The hidden controls are drawn only under the mouse, yet they work
  // from the keyboard and by their actions: they are not reported
  // invisible, or screen readers would skip them.
  return s;
}

// One node of one window's tree. It keeps only the window and the node id
// and asks the window for its tree on every call, so it never outlives
// what it describes: a gone window or node answers "disconnected".
class TNodeAccessible final : public IAccessible {
public:
  TNodeAccessible(HWND w, int32_t id) : Window(w), Id(id) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
      *out = static_cast<IAccessible *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&Refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG r = InterlockedDecrement(&Refs);
    if (r == 0) delete this;
    return static_cast<ULONG>(r);
  }

  // IDispatch: screen readers call through the v-table.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *,
                                   UINT *) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch **parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    const TAccNode *n = Self();
    if (!n) return RPC_E_DISCONNECTED;
    if (n->Parent < 0)
      return AccessibleObjectFromWindow(Window, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                        reinterpret_cast<void **>(parent));
    *parent = new TNodeAccessible(Window, n->Parent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long *count) override {
    if (!count) return E_POINTER;
    const TAccNode *n = Self();
    if (!n) return RPC_E_DISCONNECTED;
    *count = static_cast<long>(n->Children.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    const TAccNode *c = Target(child);
    if (!c) return E_INVALIDARG;
    if (c->Id == Id) return E_INVALIDARG;
    *out = new TNodeAccessible(Window, c->Id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR *name) override {
    return Text(child, name, [](const TAccNode &n) { return n.Name; });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR *value) override {
    return Text(child, value, [](const TAccNode &n) { return n.Value; });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR *text) override {
    return Text(child, text, [](const TAccNode &n) { return n.Description; });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT *role) override {
    if (!role) return E_POINTER;
    VariantInit(role);
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    role->vt = VT_I4;
    role->lVal = RoleOf(n->Role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT *state) override {
    if (!state) return E_POINTER;
    VariantInit(state);
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    state->vt = VT_I4;
    state->lVal = StateOf(*n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR *help) override {
    if (help) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR *file, VARIANT, long *topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR *keys) override {
    if (keys) *keys = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT *focus) override {
    if (!focus) return E_POINTER;
    VariantInit(focus);
    TAccSource *s = SourceOf(Window);
    if (!s) return RPC_E_DISCONNECTED;
    const TAccTree &t = s->AccessibleTree();
    if (GetFocus() != Window && GetActiveWindow() != Window) return S_FALSE;
    if (t.Focus == Id || !t.Find(t.Focus)) {
      focus->vt = VT_I4;
      focus->lVal = CHILDID_SELF;
    } else {
      focus->vt = VT_DISPATCH;
      focus->pdispVal = new TNodeAccessible(Window, t.Focus);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT *selection) override {
    if (selection) VariantInit(selection);
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR *action) override {
    if (!action) return E_POINTER;
    *action = nullptr;
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    if (n->DefaultAction.empty()) return S_FALSE;
    *action = ToBstr(n->DefaultAction);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    if (!(flags & SELFLAG_TAKEFOCUS) || !(n->State & AccFocusable)) return S_FALSE;
    PostMessageW(Window, ActionMessage, static_cast<WPARAM>(n->Id), 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long *left, long *top, long *width, long *height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    POINT p{n->Left, n->Top};
    ClientToScreen(Window, &p);
    *left = p.x;
    *top = p.y;
    *width = n->Width;
    *height = n->Height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT *end) override {
    if (end) VariantInit(end);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT *child) override {
    if (!child) return E_POINTER;
    VariantInit(child);
    TAccSource *s = SourceOf(Window);
    if (!s) return RPC_E_DISCONNECTED;
    POINT p{x, y};
    ScreenToClient(Window, &p);
    const int32_t hit = s->AccessibleTree().HitTest(p.x, p.y);
    if (hit < 0) return S_FALSE;
    if (hit == Id) {
      child->vt = VT_I4;
      child->lVal = CHILDID_SELF;
    } else {
      child->vt = VT_DISPATCH;
      child->pdispVal = new TNodeAccessible(Window, hit);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    if (n->DefaultAction.empty()) return DISP_E_MEMBERNOTFOUND;
    PostMessageW(Window, ActionMessage, static_cast<WPARAM>(n->Id), 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    if (n->Role != TAccRole::Slider || !value) return E_NOTIMPL;
    TAccSource *s = SourceOf(Window);
    return s && s->SetCurrentValue(n->Id, _wtof(value)) ? S_OK : E_INVALIDARG;
  }

private:
  // The node itself, or null when the window or the node is gone.
  const TAccNode *Self() const {
    TAccSource *s = SourceOf(Window);
    return s ? s->AccessibleTree().Find(Id) : nullptr;
  }
  // CHILDID_SELF is the node; a positive number its child of that position
  // (1 first); a negative one the node of that id anywhere (the child ids of
  // events below the root's own children, see ChildIdOf).
  const TAccNode *Target(const VARIANT &child) const {
    TAccSource *s = SourceOf(Window);
    if (!s) return nullptr;
    const TAccTree &t = s->AccessibleTree();
    const TAccNode *self = t.Find(Id);
    if (!self) return nullptr;
    if (child.vt != VT_I4) return child.vt == VT_EMPTY ? self : nullptr;
    const long c = child.lVal;
    if (c == CHILDID_SELF) return self;
    if (c > 0 && static_cast<size_t>(c) <= self->Children.size()) return t.Find(self->Children[c - 1]);
    if (c < 0) return t.Find(-c);
    return nullptr;
  }
  HRESULT Gone() const { return SourceOf(Window) && Self() ? E_INVALIDARG : RPC_E_DISCONNECTED; }
  template <class Get> HRESULT Text(const VARIANT &child, BSTR *out, Get get) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    const TAccNode *n = Target(child);
    if (!n) return Gone();
    const std::string text = get(*n);
    if (text.empty()) return S_FALSE;
    *out = ToBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

  HWND Window;
  int32_t Id;
  LONG Refs = 1;
};

} // namespace

void AccessibleAttach(HWND window, TAccSource *source) {
  // The reader's thread is an apartment, so that LresultFromObject can hand
  // the object to a screen reader in another process.
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  (void)com;
  Sources()[window] = source;
}

void AccessibleDetach(HWND window) {
  if (Sources().erase(window)) NotifyWinEvent(EVENT_OBJECT_DESTROY, window, OBJID_CLIENT, CHILDID_SELF);
}

bool AccessibleAnswer(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT &result) {
  if (msg == ActionMessage) {
    TAccSource *s = SourceOf(window);
    if (s) {
      if (lParam == 1) s->TakeFocus(static_cast<int32_t>(wParam));
      else s->DoDefaultAction(static_cast<int32_t>(wParam));
    }
    result = 0;
    return true;
  }
  if (msg != WM_GETOBJECT || static_cast<LONG>(lParam) != OBJID_CLIENT || !SourceOf(window)) return false;
  auto *root = new TNodeAccessible(window, 0);
  result = LresultFromObject(IID_IAccessible, wParam, root);
  root->Release();
  return true;
}

// The child id an event names a node by, as the root's get_accChild reads
// it: the position among the root's children, or minus the node's id deeper down.
static LONG ChildIdOf(TAccSource &source, int32_t node) {
  if (node == 0) return CHILDID_SELF;
  const TAccTree &t = source.AccessibleTree();
  if (t.Empty()) return -node;
  const std::vector<int32_t> &top = t.Root().Children;
  for (size_t i = 0; i < top.size(); i++)
    if (top[i] == node) return static_cast<LONG>(i + 1);
  return -node;
}

void AccessibleNotify(HWND window, TAccEvent event, int32_t node) {
  TAccSource *source = SourceOf(window);
  if (!source) return;
  const LONG child = ChildIdOf(*source, node);
  DWORD e = EVENT_OBJECT_NAMECHANGE;
  switch (event) {
  case TAccEvent::NameChange: e = EVENT_OBJECT_NAMECHANGE; break;
  case TAccEvent::ValueChange: e = EVENT_OBJECT_VALUECHANGE; break;
  case TAccEvent::Focus: e = EVENT_OBJECT_FOCUS; break;
  case TAccEvent::Alert: e = EVENT_SYSTEM_ALERT; break;
  case TAccEvent::Reordered: e = EVENT_OBJECT_REORDER; break;
  }
  NotifyWinEvent(e, window, OBJID_CLIENT, child);
  if (event == TAccEvent::Alert) NotifyWinEvent(EVENT_SYSTEM_DIALOGSTART, window, OBJID_CLIENT, CHILDID_SELF);
}

bool AccessibleActive() { return true; }
