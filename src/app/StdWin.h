// A small window framework over the Win32 window API. Every top-level window
// of the program is a TWin: the framework registers the one window class,
// ties each window handle to its object, turns messages into virtual calls
// and runs the message loops. Drawing and meaning belong to derived classes.
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class TWin;

// The record handed to message handlers. Handlers may write Result; the
// framework does not read it back.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// Method pointer bound to its object: the program's form of a callback.
struct TCommandMethod {
  void (*Code)(void *object, TMessage &message) = nullptr;
  void *Object = nullptr;
};

enum : uint8_t {
  ControlDetached = 0, // set while the window is being destroyed
  ControlWindow = 1,   // the window of a TWin
  ControlChild = 2,    // a child control reporting clicks through OnCommand
};

// Attached to every window handle as its user data.
struct TControl {
  uint8_t ControlKind = ControlDetached;
  TWin *Owner = nullptr;
  TCommandMethod OnCommand;
};

// Modifier bits kept in TWin::Modifiers.
enum : uint8_t { ModShift = 2, ModCtrl = 4, ModAlt = 16 };

// Shared flag telling whether a window object still exists. A loop that may
// outlive its object (the system can destroy a window while Run runs) holds
// a copy and looks at it before touching the object again.
using TLifeToken = std::shared_ptr<const bool>;

class TWin {
public:
  TWin(const TWin &) = delete;
  TWin &operator=(const TWin &) = delete;

  // The window object's destructor in the program's sense: BeforeDestroy,
  // release the device context, destroy the window, free the object.
  // Objects are created with new and end here (or through TWinPtr). Called
  // while one of the object's own handlers runs, it takes effect when the
  // outermost handler returns.
  void Destroy();

  virtual void HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool &callDefault);

  void RegisterWindowClass(const char *name);
  void Show();
  // Runs the loop until Closing is set. Returns false when the object was
  // released meanwhile (the window was destroyed by the system); the caller
  // must then not touch it again.
  bool Run();
  static void ProcessNext();
  void ProcessPending();
  void Close();
  void MoveTo(int x, int y);
  void Resize(int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetStyle(DWORD style);
  void SetExStyle(DWORD style);
  void SetTitle(const std::string &text);

  TLifeToken LifeToken() const { return Alive; }

  // Fields, in the framework's order.
  bool Closing = false;
  HWND Handle = nullptr;
  WNDPROC WndProc = nullptr;
  HDC WindowDc = nullptr;
  uint8_t Modifiers = 0;

protected:
  TWin() = default;
  virtual ~TWin();

  // The framework's part of construction. The most derived constructor sets
  // its own fields and then calls this, so BeforeCreate and AfterCreate
  // reach its overrides.
  void Create();

  // A derived class handles further message numbers here; returning true
  // replaces the base handler for that number.
  virtual bool HandleExtra(TMessage &message) { return false; }
  // While true, a click or a window manager's focus request does not
  // activate this window (the click still arrives).
  virtual bool RefusesActivation() const { return false; }
  // What screen readers find in the window (none by default); attached
  // when the window is created, so it must exist before Create runs.
  virtual TAccSource *Accessible() { return nullptr; }

  virtual void BeforeCreate() {}
  virtual void AfterCreate() {}
  virtual void BeforeDestroy() {}
  virtual void Paint() {}
  virtual void MouseMove(int x, int y) {}
  virtual void UserMessage(int a, int b) {}
  virtual void MouseButton(bool down, int button, int x, int y) {}
  virtual void Key(bool down, uint32_t virtualKey) {}
  virtual void Char(uint8_t code) {}
  virtual void Timer(uint32_t id) {}

private:
  friend LRESULT RouteWindowMessage(HWND, UINT, WPARAM, LPARAM);
  void Dispatch(TMessage &message);
  // Releases the device context and the window handle; destroyWindow is
  // false when the system is already destroying it.
  void ReleaseWindow(bool destroyWindow);
  // BeforeDestroy, the window, the object; postponed while a handler of
  // this object is running, so no handler returns into a freed object.
  void Release(bool destroyWindow);
  void Forget(); // the object is gone for the loops and the main-window reference

  TControl Control;
  int32_t DispatchDepth = 0; // handlers of this object on the stack
  bool ReleasePending = false;
  bool PendingDestroyWindow = false;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

// The framework's window procedure (one for all windows of the class). An
// error a handler raises is kept while the system's dispatch returns and is
// raised again by ProcessNext and ProcessPending (or RethrowHandlerError
// after a SendMessage of the program's own).
LRESULT CALLBACK QuorlinWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RethrowHandlerError();
// True while an error is on its way to the top of the program: unwinding, or
// waiting for the system's dispatch to return. Destroy steps that record
// state look at it, so that an error does not record the state it broke.
bool ErrorOnItsWay();

// Owner of a window object that knows when the system released it.
template <class T> class TWinPtr {
public:
  TWinPtr() = default;
  explicit TWinPtr(T *win) : Win(win), Token(win ? win->LifeToken() : nullptr) {}
  TWinPtr(TWinPtr &&other) noexcept : Win(std::exchange(other.Win, nullptr)), Token(std::move(other.Token)) {}
  TWinPtr &operator=(TWinPtr &&other) noexcept {
    if (this != &other) {
      reset();
      Win = std::exchange(other.Win, nullptr);
      Token = std::move(other.Token);
    }
    return *this;
  }
  ~TWinPtr() { reset(); }

  // The object, or null once it is gone.
  T *get() const { return Token && *Token ? Win : nullptr; }
  T *operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    if (T *w = get()) w->Destroy();
    Win = nullptr;
    Token.reset();
  }

private:
  T *Win = nullptr;
  TLifeToken Token;
};

// The name of the one window class and the initial title.
inline constexpr const char *WindowClassName = "WCQuorlin";
inline constexpr const char *DefaultWindowTitle = "default";

// Program-wide state of the unit.
// The interface font: Arial, height -13, weight 400, default character set.
const LOGFONTA &InterfaceLogFont();
HFONT InterfaceFont();   // created on first use, kept until the process ends
void CreateInterfaceFont(); // start-up work of the unit
TWin *MainWindow();      // the first window ever created; null once it is gone

// The scale windows draw at: the screen's pixels per inch over 96 (1 to 4),
// or what the reader last set after moving to another screen.
double ScaleForDpi(int dpi);
double InterfaceScale();
// 0 goes back to the screen's scale.
void SetInterfaceScale(double scale);
// A length of the layout in screen pixels at a scale.
int32_t ScaledLength(int32_t length, double scale);
extern HICON ClassIcon;  // loaded by the reader before the first window
