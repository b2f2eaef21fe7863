/*
 * Draws small dialogs with a message and a row of buttons, and runs them modally or leaves them
 * standing as information windows. Each window draws on the shared message surface, and at a scale
 * other than 1 also on a resized copy; Paint then copies one of the two to the window. Mouse, key
 * and screen reader input all end the same way: a button index goes into Result, then the window
 * closes. ShowMessageBox hands that index back and lets one modal box run at a time, through state
 * kept at file level.
 */
#include "app/help.h"

#include "app/uitexts.h"
#include "base/codepages.h"
#include "base/errors.h"
#include "render/bookstyle.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"
#include "render/resample.h"
#include "render/surfaces.h"

#include <cmath>

namespace {

int OpenBoxes = 0; // 1 while a modal box is open
THelpWin *OpenBox = nullptr;
// Read before OpenBox is dereferenced, since the window can be destroyed while the pointer is
// still set.
TLifeToken OpenBoxAlive;

constexpr int32_t FirstButtonRight = 378;
constexpr int32_t ButtonWidth = 80;
constexpr int32_t ButtonGap = 6;
constexpr int32_t ButtonTop = 124;
constexpr int32_t ButtonBottom = 146;
constexpr uint32_t White = 0x00FFFFFF;
constexpr uint32_t HotButtonColour = 0x00E0E0E0;

// Bytes outside a to z stay as they are, so an accented letter in a caption must stand in the
// book's text as the same byte.
std::string UpperAscii(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Keys whose press replaces the scratch text with the book's text for it.
const char *WasPressedName(uint32_t vk) {
  switch (vk) {
  case VK_RETURN: return uitext::KeyEnter;
  case VK_ESCAPE: return uitext::KeyEsc;
  case 'N': return uitext::KeyN;
  case 'Y': return uitext::KeyY;
  default: return nullptr;
  }
}

// Holds the modal state for one scope, so the flag and both pointers are cleared on every way out,
// an exception from the box's constructor included.
struct TOpenBox {
  TOpenBox() { OpenBoxes = 1; }
  ~TOpenBox() {
    OpenBoxes = 0;
    OpenBox = nullptr;
    OpenBoxAlive.reset();
  }
};

// A message box as a screen reader finds it: a dialog named by its caption
// holding the message and one button per caption, whose action is a click.
class TBoxAccess final : public TAccSource {
public:
  explicit TBoxAccess(THelpWin &box) : Box(box) {}
  // Built anew on each call, so changes to the text, the focus or the scale show without any
  // notice to this class.
  const TAccTree &AccessibleTree() override {
    Tree = TAccTree();
    const int codepage = BoxCodePage();
    const double s = Box.Scale;
    auto scaled = [s](int32_t v) { return ScaledLength(v, s); };
    TAccNode root;
    root.Role = TAccRole::Dialog;
    root.Name = CodePageToUtf8(codepage, Box.Caption);
    root.Width = scaled(MessageSurface().SurfaceWidth());
    root.Height = scaled(MessageSurface().SurfaceHeight());
    root.State = AccFocusable | (Focus == 0 ? AccFocused : 0);
    Tree.Add(root, -1);
    TAccNode text;
    text.Id = 1;
    text.Role = TAccRole::Text;
    std::string message = Box.Text;
    // Searching on from at + 1 is enough, because the replacement leaves a single line feed at
    // that place.
    for (size_t at = message.find("\r\n"); at != std::string::npos; at = message.find("\r\n", at + 1))
      message.replace(at, 2, "\n");
    text.Name = CodePageToUtf8(codepage, message);
    text.State = AccReadOnly;
    text.Left = scaled(20), text.Top = scaled(65), text.Width = scaled(358), text.Height = scaled(59);
    Tree.Add(text, 0);
    // Reading order is left to right; the first button is the rightmost.
    for (size_t i = Box.Buttons.size(); i-- > 0;) {
      const TBoxButton &b = Box.Buttons[i];
      TAccNode n;
      // Id 0 is the dialog and 1 the text, so button i has id 2 + i; DoDefaultAction and TakeFocus
      // subtract the 2 again.
      n.Id = static_cast<int32_t>(2 + i);
      n.Role = TAccRole::Button;
      n.Name = CodePageToUtf8(codepage, b.Caption);
      n.DefaultAction = "Press";
      n.State = AccFocusable | (i == 0 ? AccDefault : 0) | (Focus == n.Id ? AccFocused : 0);
      n.Left = scaled(b.BoxLeft), n.Top = scaled(b.BoxTop);
      // Box edges are inclusive, hence the + 1: a button from 298 to 378 is 81 pixels wide.
      n.Width = scaled(b.BoxRight - b.BoxLeft + 1), n.Height = scaled(b.BoxBottom - b.BoxTop + 1);
      Tree.Add(std::move(n), 0);
    }
    Tree.Focus = Focus;
    return Tree;
  }
  bool DoDefaultAction(int32_t id) override {
    const size_t i = static_cast<size_t>(id - 2);
    if (id < 2 || i >= Box.Buttons.size() || Box.Closing) return false;
    Box.Result = static_cast<int32_t>(i); // as a click on the button
    Box.Close();
    return true;
  }
  bool TakeFocus(int32_t id) override {
    // The dialog and its buttons can take this focus, the text (id 1) can't. It is what screen
    // readers are told; Key doesn't consult it.
    if (id != 0 && (id < 2 || static_cast<size_t>(id - 2) >= Box.Buttons.size())) return false;
    Focus = id;
    AccessibleNotify(Box.Handle, TAccEvent::Focus, id);
    return true;
  }

private:
  // The box draws in the book's character set; its texts are in that code page.
  static int BoxCodePage() {
    // Takes the first Windows code page whose character set is the font's, and 1252 when none
    // matches.
    for (int cp = 1250; cp <= 1258; cp++)
      if (CharsetOfWindowsCodePage(cp) == FontCharset()) return cp;
    return 1252;
  }
  THelpWin &Box;
  TAccTree Tree;
  int32_t Focus = 0;
};

} // namespace

// A lastButton of -1 makes a window without buttons. The captions must reach up to index
// lastButton.
THelpWin::THelpWin(const std::string &text, int32_t lastButton, const std::vector<std::string> &captions,
                   const std::string &caption, bool onTaskBar)
    : Caption(caption), Access(std::make_unique<TBoxAccess>(*this)) {
  Create();
  HotButton = -1;
  TSurface &surface = MessageSurface();
  surface.KeyColor = White;
  SetTextColor(surface.Dc(), 0);
  SavedFont = nullptr;
  SelectUiFont(surface.Dc(), SavedFont, "Arial", 10);

  int32_t x = FirstButtonRight;
  for (int32_t i = 0; i <= lastButton; ++i) {
    TBoxButton b;
    const std::string &c = CheckedAt(captions, i, "button caption");
    // Cuts the caption at its first colon; without one, find gives npos and substr keeps the
    // whole.
    b.Caption = c.substr(0, c.find(':'));
    b.BoxTop = ButtonTop;
    b.BoxRight = x;
    b.BoxBottom = ButtonBottom;
    b.BoxLeft = x - ButtonWidth;
    // Buttons run from right to left: the first spans 298 to 378, the second 212 to 292.
    x = b.BoxLeft - ButtonGap;
    Buttons.push_back(std::move(b));
  }
  Text = text;
  SetTitle(caption);
  SetStyle(0);
  SetExStyle(onTaskBar ? 0 : WS_EX_TOOLWINDOW);
  Scale = InterfaceScale();
  // At scale 1 Scaled stays null, which is how drawing, painting and BeforeDestroy tell the two
  // cases apart.
  if (Scale != 1.0) {
    // The message picture resized once; text and buttons are drawn at the scale.
    const TXif resized = ResizedPicture(surface.View, ScaledLength(surface.SurfaceWidth(), Scale),
                                        ScaledLength(surface.SurfaceHeight(), Scale));
    Scaled = std::make_unique<TXif>(resized.Width, resized.Height, true);
    resized.CopyTo(*Scaled, 0, 0);
    SetTextColor(Scaled->Dc, 0);
    SelectUiFont(Scaled->Dc, SavedScaledFont, "Arial", 10, Scale);
  }
  const TXif &shown = Scaled ? *Scaled : surface.View;
  Resize(shown.Width, shown.Height);
  // Centred across the screen, but the top edge is put 60 scaled pixels above the middle, whatever
  // the height.
  MoveTo(GetSystemMetrics(SM_CXSCREEN) / 2 - Width() / 2,
         GetSystemMetrics(SM_CYSCREEN) / 2 - ScaledLength(60, Scale));
  Show();
  DrawMessage();
  Paint();
}

void THelpWin::DrawMessage() {
  TSurface &s = MessageSurface();
  // This pixel lies above all the boxes filled below, so redrawing doesn't change the colour it
  // gives.
  const uint32_t bg = s.PixelAt(12, 12);
  // The fills wipe the old message and buttons first; text drawn before them would be lost.
  s.FillBox(20, 65, 378, 124, White);
  s.FillBox(10, 124, 378, 143, White);
  s.FillBox(10, 144, 378, 146, bg);
  s.TextLinesAt(Text, 20, 65);
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const TBoxButton &b = Buttons[i];
    s.FillBox(b.BoxLeft, b.BoxTop, b.BoxRight, b.BoxBottom, int32_t(i) == HotButton ? HotButtonColour : bg);
    const SIZE e = s.TextExtent(b.Caption);
    s.TextAt(b.Caption, b.BoxLeft + (b.BoxRight - b.BoxLeft - e.cx) / 2, b.BoxTop + (b.BoxBottom - b.BoxTop - e.cy) / 2);
  }
  if (Scaled) DrawScaled();
}

// DrawMessage's boxes at their scaled places (a box covers what its pixels
// cover at 1 x), the text measured and placed with the scaled font.
void THelpWin::DrawScaled() {
  TXif &t = *Scaled;
  const uint32_t bg = MessageSurface().PixelAt(12, 12);
  auto at = [this](int32_t v) { return ScaledLength(v, Scale); };
  auto box = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    // Scaling the edge one past the box and stepping back keeps neighbours joined: at scale 2,
    // rows 124 to 143 become 248 to 287 and row 144 starts at 288.
    t.FillBox(at(left), at(top), at(right + 1) - 1, at(bottom + 1) - 1, colour);
  };
  box(20, 65, 378, 124, White);
  box(10, 124, 378, 143, White);
  box(10, 144, 378, 146, bg);
  auto extent = [&](const std::string &line) {
    SIZE e{0, 0};
    if (!GetTextExtentPoint32A(t.Dc, line.data(), static_cast<int>(line.size()), &e)) e = SIZE{0, 0};
    return e;
  };
  int32_t y = at(65);
  std::string rest;
  // Lines are split at carriage returns, so line feeds are dropped, and the return added at the
  // end means find succeeds for the last line too.
  for (char c : Text)
    if (c != '\n') rest.push_back(c);
  rest.push_back('\r');
  for (size_t start = 0; start < rest.size();) {
    const size_t end = rest.find('\r', start);
    std::string line = rest.substr(start, end - start);
    start = end + 1;
    // A blank line is measured as a space, so that it still moves y down.
    if (line.empty()) line.push_back(' ');
    TextOutA(t.Dc, at(20), y, line.data(), static_cast<int>(line.size()));
    y = CheckedAdd(y, extent(line).cy);
  }
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const TBoxButton &b = Buttons[i];
    box(b.BoxLeft, b.BoxTop, b.BoxRight, b.BoxBottom, int32_t(i) == HotButton ? HotButtonColour : bg);
    const int32_t left = at(b.BoxLeft), top = at(b.BoxTop);
    const int32_t width = at(b.BoxRight + 1) - left, height = at(b.BoxBottom + 1) - top;
    const SIZE e = extent(b.Caption);
    TextOutA(t.Dc, left + (width - e.cx) / 2, top + (height - e.cy) / 2, b.Caption.data(),
             static_cast<int>(b.Caption.size()));
  }
}

// Copies what was drawn last, so a change needs DrawMessage first.
void THelpWin::Paint() { (Scaled ? *Scaled : MessageSurface().View).PaintTo(WindowDc, 0, 0); }

// Brings window pixels back to the 1 x layout in which the button boxes are kept: at scale 2, 757
// becomes 378, still inside the first button.
void THelpWin::ToLayout(int &x, int &y) const {
  if (Scale == 1.0) return;
  x = static_cast<int>(std::floor(x / Scale));
  y = static_cast<int>(std::floor(y / Scale));
}

// Gives -1 between buttons, for example at x 293 to 297, and then no button is drawn hot.
int32_t THelpWin::ButtonAt(int x, int y) const {
  int32_t found = -1;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const TBoxButton &b = Buttons[i];
    if (x >= b.BoxLeft && x <= b.BoxRight && y >= b.BoxTop && y <= b.BoxBottom) found = int32_t(i);
  }
  return found;
}

void THelpWin::MouseMove(int x, int y) {
  ToLayout(x, y);
  HotButton = ButtonAt(x, y);
  DrawMessage();
  Paint();
}

// Acts on the release of whichever mouse button, at the place of the release.
void THelpWin::MouseButton(bool down, int button, int x, int y) {
  if (down) return;
  ToLayout(x, y);
  for (size_t i = 0; i < Buttons.size(); ++i) {
    const TBoxButton &b = Buttons[i];
    if (x >= b.BoxLeft && x <= b.BoxRight && y >= b.BoxTop && y <= b.BoxBottom) {
      Result = int32_t(i);
      Close();
    }
  }
}

void THelpWin::Key(bool down, uint32_t virtualKey) {
  if (!down) return;
  Result = -1;
  // Must come before the search below, which looks in the replaced text: a button captioned Yes is
  // chosen when it holds "YES:".
  if (const char *name = WasPressedName(virtualKey)) Text = Translate(name, uitext::WasPresses);
  // A book binds a key to a button by a text naming the caption in upper
  // case followed by a colon; the last match wins.
  for (size_t i = 0; i < Buttons.size(); ++i)
    if (Text.find(UpperAscii(Buttons[i].Caption) + ":") != std::string::npos) Result = int32_t(i);
  // Enter and Esc close the box even when no button matched, leaving Result at -1.
  if (Result >= 0 || virtualKey == VK_RETURN || virtualKey == VK_ESCAPE) Close();
}

// Losing activation closes the window, information windows included.
bool THelpWin::HandleExtra(TMessage &m) {
  if (m.Msg != WM_ACTIVATE) return false;
  if (LOWORD(m.WParam) == WA_INACTIVE && IsWindow(Handle)) Close();
  return true;
}

// Pairs with the constructor's SelectUiFont calls; the message surface is shared and goes on to
// serve the next box.
void THelpWin::BeforeDestroy() {
  SelectUiFont(MessageSurface().Dc(), SavedFont, "", 0);
  if (Scaled) SelectUiFont(Scaled->Dc, SavedScaledFont, "", 0);
}

// Returns the index into captions, or -1 when another box is already open or nothing was chosen.
int32_t ShowMessageBox(const std::string &text, const std::string &caption, const std::vector<std::string> &captions,
                       bool onTaskBar) {
  HWND previous = GetActiveWindow();
  if (OpenBoxes) return -1;
  int32_t result = -1;
  {
    // Declared before the box so that it is destroyed after it: the state stays set until the box
    // is let go.
    TOpenBox open;
    TWinPtr<THelpWin> box(new THelpWin(text, CheckedCast<int32_t>(captions.size()) - 1, captions, caption, onTaskBar));
    OpenBox = box.get();
    OpenBoxAlive = box->LifeToken();
    // Screen readers read a box that opens out, as the system's own.
    AccessibleNotify(box->Handle, TAccEvent::Alert, 0);
    AccessibleNotify(box->Handle, TAccEvent::Focus, 0);
    // A box the system destroyed while it ran chose nothing.
    if (box->Run()) result = box->Result;
  }
  SetActiveWindow(previous);
  return result;
}

// Not modal: the caller owns the window, and since no open state is set, MessageBoxOpen and
// CloseMessageBox take no account of it.
TWinPtr<THelpWin> ShowInfoWindow(const std::string &text, const std::string &caption) {
  TWinPtr<THelpWin> win(new THelpWin(text, -1, {}, caption));
  win->ProcessPending();
  return win;
}

bool MessageBoxOpen() { return OpenBoxes != 0; }

void CloseMessageBox() {
  // The order matters: the token is tested before any member of the box is read, and a box already
  // closing is left alone.
  if (OpenBox && OpenBoxAlive && *OpenBoxAlive && OpenBox->Handle && !OpenBox->Closing) OpenBox->Close();
}
