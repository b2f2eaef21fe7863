#include "app/ReaderClass.h"

#include "app/clicks.h"
#include "app/linktargets.h"
#include "app/regstuff.h"
#include "app/uitexts.h"
#include "animation/pageturn.h"
#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "bookdata/loading.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/imageclass.h"
#include "render/resample.h"
#include "render/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#ifndef QUORLIN_BUILD_EPOCH
#define QUORLIN_BUILD_EPOCH 0
#endif

int32_t LastShownPage = -1;
bool LastWasSingle = true;
int32_t FadeTarget = 80;

namespace {

constexpr UINT_PTR ReaderTimer = 1;
constexpr UINT ReaderTimerMs = 50;
// One look, a while after a minimise of the reader's own, at whether the
// window really left the screen.
constexpr UINT_PTR MinimiseCheckTimer = 2;
constexpr UINT MinimiseCheckMs = 600;
#ifdef _WIN32
// Under Wine without a window manager a minimise leaves the window on the
// screen, deaf to clicks. Our own platform minimises only when the display
// has done it, so there is nothing to look at.
constexpr bool MinimiseMayNotHappen = true;
#else
constexpr bool MinimiseMayNotHappen = false;
#endif
// The find field's search runs on a timer of its own while it has work.
constexpr UINT_PTR FindTimer = 3;
constexpr UINT FindTimerMs = 10;
constexpr uint32_t SliderFill = 0x00DDDDDD;
constexpr uint32_t Black = 1; // 0 is the overlay's transparent key

bool Inside(const POINT &p, int left, int top, int width, int height) {
  return p.x >= left && p.x <= left + width && p.y >= top && p.y <= top + height;
}

} // namespace

std::string TargetLines(const std::string &target) {
  // The message window neither wraps nor clips: a target in two lines of at
  // most 56 characters, control characters shown as "?", cut with "..."
  constexpr size_t Line = 56;
  std::string shown;
  for (char c : target) shown.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  if (shown.size() > 2 * Line) shown = shown.substr(0, 2 * Line - 3) + "...";
  if (shown.size() > Line) shown.insert(Line, uitext::LineBreak);
  return shown;
}

std::string BuildDateText() {
  const std::time_t t = static_cast<std::time_t>(QUORLIN_BUILD_EPOCH);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char text[64];
  std::strftime(text, sizeof text, "%m/%d/%Y, %I:%M:%S %p", &tm);
  return text;
}

TQuorlin::TQuorlin(std::unique_ptr<TBook> book) : Book(std::move(book)) {
  // One reader window per process; a new one starts from the unit's
  // initial state.
  LastShownPage = -1;
  LastWasSingle = true;
  FadeTarget = 80;
  SetInterfaceScale(0);
  Create();
}

TQuorlin::~TQuorlin() = default;

std::string TQuorlin::BookKey() const { return ::BookKey(Book->Header.TitleText(), Book->Header.EditionText()); }

// ---------------------------------------------------------------- set-up

void TQuorlin::AfterCreate() {
  Image.reset();
  Frame.reset();
  SetBkMode(MessageSurface().Dc(), TRANSPARENT);
  HoldTicks = 1000;
  ButtonHeld = false;
  FadeCounter = FadeIdle;
  SetTimer(Handle, ReaderTimer, ReaderTimerMs, nullptr);
  Dragging = false;
  // No caption, so the minimise box shows nowhere; Wine's X11 driver takes
  // a window manager's iconify as a minimise only from a window with one.
  SetStyle(WS_SYSMENU | WS_MINIMIZEBOX);
  SetParent(Handle, nullptr);
  OpenBook();
  Book->OnPageChange = [this] { OnPageChanged(); };
  Book->OnPastEnd = [this] { OnEndReached(); };
  Extras = std::make_unique<TReaderExtras>(*this);
  // The first view's own width from the start: surfaces made at the spread's
  // width only to be remade at half of it would stay in the heap.
  WindowWidth = ViewWidthFor(*Book, Book->Current);
  Scale = InterfaceScale();
  CreateSurfaces();
  FitAndCentre();
  LayoutControls();
  LayoutSlider();
  LoadCursors();
  SetUpExtras();
  ShowCurrentPage();
  ShowFirstLaunchHint();
  LastSpaceTime = 0;
  History.clear();
}

void TQuorlin::SetUpExtras() {
  Features = ReaderFeaturesOf(Book->Entries);
  FindBar.reset();
  Selection.reset();
  auto surface = [this] { return Surface(); };
  auto width = [this] { return WindowWidth; };
  auto scale = [this] { return Scale; };
  auto repaint = [this] {
    Recompose = true;
    Paint();
  };
  if (Features.Has(TFeature::Find)) {
    TFindHost host;
    host.Book = Book.get();
    host.Surface = surface;
    host.WindowWidth = width;
    host.Scale = scale;
    host.Repaint = repaint;
    // A hit elsewhere is gone to as a link is followed: Backspace returns.
    host.Show = [this](int32_t page) {
      History.push_back(Book->Current);
      Book->GoTo(Book->SpreadStart(page));
    };
    host.Ticking = [this](bool on) {
      if (on) SetTimer(Handle, FindTimer, FindTimerMs, nullptr);
      else KillTimer(Handle, FindTimer);
    };
    FindBar = std::make_unique<TFindBar>(std::move(host));
  }
  if (Features.Has(TFeature::Copy)) {
    TSelectionHost host;
    host.Book = Book.get();
    host.Window = Handle;
    host.Surface = surface;
    host.WindowWidth = width;
    host.Scale = scale;
    host.Repaint = repaint;
    Selection = std::make_unique<TSelection>(std::move(host));
  }
}

void TQuorlin::DrawExtras() {
  if (Selection) Selection->DrawOnFrame(*Frame);
  if (FindBar) FindBar->DrawOnFrame(*Frame);
}

void TQuorlin::OpenBook() {
  if (!Book) {
    Book = std::make_unique<TBook>();
    LoadBook(*Book, [this] { ShowBookInformation(); });
    const std::string page = ReadSetting(BookKey(), settingname::LastViewedPage);
    if (!page.empty()) Book->GoTo(TextToInt(page));
  }
  SetTitle(Book->Header.TitleText() + uitext::TitleSuffix);
  if (InfoWindow) {
    // Keep the information window up for at least 1.5 s, serving only its
    // own messages; a short sleep keeps the wait from spinning the processor.
    while (InfoWindow && static_cast<int32_t>(GetTickCount() - static_cast<DWORD>(InfoShownAt)) < 1500) {
      InfoWindow->ProcessPending();
      Sleep(10);
    }
    if (InfoWindow) InfoWindow->Close();
    InfoWindow.reset();
  }
}

void TQuorlin::ShowBookInformation() {
  InfoWindow = ShowInfoWindow(BookInformationText(), Translate(uitext::Information));
  InfoShownAt = static_cast<int32_t>(GetTickCount());
}

void TQuorlin::ShowFirstLaunchHint() {
  if (ReadSetting(settingname::Setup, settingname::FirstLaunch) == settingname::FirstLaunchDone) return;
  // Recorded before it shows: the hint appears once per user.
  WriteSetting(settingname::Setup, settingname::FirstLaunch, settingname::FirstLaunchDone);
  ShowMessageBox(Translate(uitext::Congratulations), Translate(uitext::Congratulations2),
                 {Translate(uitext::Continue)});
}

void TQuorlin::BeforeDestroy() {
  // Only a normal end (or the system's destroy) records the place: an error
  // on its way out, such as a damaged page, would otherwise be recorded as
  // the place to open at, and every later start would fail on it.
  if (Book && !ErrorOnItsWay()) WriteSetting(BookKey(), settingname::LastViewedPage, IntToText(Book->Current));
  SetActiveSurface(nullptr);
  KillTimer(Handle, ReaderTimer);
  TimerAsleep = false;
  Frame.reset();
  Image.reset(); // the page background and the surface; the cover belongs to the image table
  FreeClickMaps();
  Extras.reset();
}

// ---------------------------------------------------------------- layout

void TQuorlin::CreateSurfaces() {
  // The page surface (made active, with the book's blend level and key
  // colour), the page background, the cover and the hit map at this width,
  // each built once here: a width change needs nothing more.
  Image = std::make_unique<TPageImage>(*Book, WindowWidth, Scale);
  // With its own device context the frame reaches the window in one blit,
  // without a window-sized copy on every paint.
  const TXif &page = Image->Surface->Target();
  Frame = std::make_unique<TXif>(page.Width, page.Height, true);
  ScaledOverlay.reset();
}

void TQuorlin::ChangeScale(double scale) {
  if (scale == Scale) return;
  Scale = scale;
  SetInterfaceScale(scale);
  RemakeSurfaces();
  RenderCurrentView();
  Recompose = true;
}

void TQuorlin::FitAndCentre() {
  const int screenWidth = GetDeviceCaps(WindowDc, HORZRES);
  const int screenHeight = GetDeviceCaps(WindowDc, VERTRES);
  // Centred as a spread is, whatever the first view: a single page opens
  // where the spread's left half would be.
  Resize(Frame->Width, Frame->Height);
  MoveTo(screenWidth / 2 - OnScreen(Book->Header.ViewWidth) / 2, screenHeight / 2 - Height() / 2);
}

void TQuorlin::FitToPage() {
  if (!Book->IsTwoPage()) return;
  const int32_t half = Book->Header.ViewWidth / 2;
  int32_t target;
  if (!Book->IsSpreadPage(Book->Current) && WindowWidth != half) target = half;
  else if (Book->IsSpreadPage(Book->Current) && WindowWidth != Book->Header.ViewWidth) target = Book->Header.ViewWidth;
  else return;
  WindowWidth = target;
  // A slider drag holds the mouse and goes on at the new width.
  const bool sliding = SliderDragging;
  RemakeSurfaces();
  SliderDragging = sliding;
}

void TQuorlin::RemakeSurfaces() {
  // A new window size or scale: no highlight or drag survives it.
  ResetFade();
  SliderDragging = false;
  CreateSurfaces();
  if (FullScreen) PlaceInFullScreen();
  else Resize(Frame->Width, Frame->Height);
  LayoutControls();
  LayoutSlider();
}

void TQuorlin::PlacePicture(const TXif &picture, int32_t x, int32_t y, int32_t kind, int32_t sub) {
  AddHotRect(x, y, CheckedAdd(x, picture.Width), CheckedAdd(y, picture.Height), kind, sub);
  picture.CopyTo(Overlay(), x, y);
}

void TQuorlin::LayoutControls() {
  const int32_t W = WindowWidth, H = Book->Header.ViewHeight;
  ClearHotAreas();
  HotKind = 0;
  NewClickMaps(W, H);
  AddHotTriangle(1, CheckedSub(H, 150), 1, 150, CheckedSub(H, 1), HotPrevCorner, 1);
  AddHotTriangle(CheckedSub(W, 1), CheckedSub(H, 150), CheckedSub(W, 150), CheckedSub(W, 1), CheckedSub(H, 1),
                 HotNextCorner, 1);
  // The next corner's highlight starts below the slider.
  FindHotArea(HotNextCorner)->AreaTop = CheckedAdd(CheckedSub(CheckedSub(H, Book->Header.BottomBand), 20), 1);
  const TXif &close = UiPicture(TUiPicture::Close);
  const int32_t e = close.Width;
  AddHotRect(W - e, 0, W, e, HotWindow, 1);
  AddHotRect(W - 2 * e - 2, 0, W - e - 1, e, HotWindow, 2);

  TXif &overlay = Overlay();
  overlay.FillAll(0);
  const TXif &next = UiPicture(TUiPicture::CornerNext);
  const TXif &previous = UiPicture(TUiPicture::CornerPrevious);
  next.CopyTo(overlay, W - next.Width - 1, H - next.Height - 1);
  previous.CopyTo(overlay, 1, H - previous.Height - 1);

  int32_t y = 1;
  const TXif &logo = UiPicture(TUiPicture::Logo);
  PlacePicture(logo, 1, y, HotButtons, 1);
  y += logo.Height;
  if (Book->Header.PrintButton != 0) {
    const TXif &print = UiPicture(TUiPicture::Print);
    PlacePicture(print, 1, y, HotButtons, 2);
    y += print.Height;
  }
  PlacePicture(UiPicture(TUiPicture::Back), 1, y, HotButtons, 4);
  close.CopyTo(overlay, W - e, 0);
  UiPicture(TUiPicture::Minimise).CopyTo(overlay, W - 2 * (e + 1), 0);
  ScaledOverlay.reset();
}

void TQuorlin::LayoutSlider() {
  const int32_t W = WindowWidth, H = Book->Header.ViewHeight;
  SliderRect = {W - 20, UiPicture(TUiPicture::Close).Height + 1, W,
                CheckedSub(CheckedSub(H, Book->Header.BottomBand), 20)};
  AddHotRect(SliderRect.left, SliderRect.top, SliderRect.right, SliderRect.bottom, HotSlider, 1);
  DrawSlider();
}

void TQuorlin::DrawSlider() {
  const RECT &R = SliderRect;
  TXif &overlay = Overlay();
  overlay.FillBox(R.left + 1, R.top + 1, R.right - 2, R.bottom, SliderFill);
  overlay.FillBox(R.left, R.top + 1, R.left, R.bottom, Black);
  overlay.FillBox(R.right - 1, R.top + 1, R.right - 1, R.bottom, Black);
  overlay.FillBox(R.left, R.top + 1, R.right - 1, R.top + 1, Black);
  overlay.FillBox(R.left, R.bottom, R.right - 1, R.bottom, Black);
  DrawSliderThumb(Book->Current, Black);
}

void TQuorlin::DrawSliderThumb(int32_t page, uint32_t pixel) {
  const int32_t n = Book->PageCount();
  if (n <= 0) return; // no pages, no thumb
  const RECT &R = SliderRect;
  const int32_t h = R.bottom - R.top;
  const double step = static_cast<double>(h) / n;
  int32_t a = RoundEven(page * step);
  int32_t b = RoundEven(a + step);
  while (b - a < 3) {
    --a;
    ++b;
  }
  while (a <= 2) {
    ++a;
    ++b;
  }
  while (b >= h - 1) {
    --b;
    if (a > 3) --a;
  }
  TXif &overlay = Overlay();
  overlay.OutlineBox(R.left + 2, R.top + a, R.right - 3, R.top + b, pixel);
  overlay.FillBox(R.left + 3, R.top + a + 1, R.right - 4, R.top + b - 1, 0x00FFFFFF);
  ScaledOverlay.reset();
}

void TQuorlin::LoadCursors() {
  ArrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  HandCursor = LoadCursorA(GetModuleHandleA(nullptr), "HANDPOINT");
}

void TQuorlin::RenderCurrentView() { Image->Render(); }

std::string TQuorlin::BookInformationText() const {
  const TBookHeader &h = Book->Header;
  std::string text = h.AuthorText() + uitext::LineBreak + h.TitleText();
  if (h.HideInformation != 1)
    text += uitext::EditionSeparator + h.EditionText() + uitext::LineBreak + Translate(uitext::Publisher) +
            uitext::LabelSeparator + h.PublisherText();
  return text;
}

// ---------------------------------------------------------------- highlight

void TQuorlin::RestoreFrame() {
  Image->Surface->Target().CopyTo(*Frame, 0, 0);
  // Find's marks and field and the selection under the other extras' panels.
  DrawExtras();
  if (Extras) Extras->DrawOver(*Frame, Scale);
}

void TQuorlin::ComposeFrame() {
  RestoreFrame();
  // A highlight faded to nothing is not blended at all: at level 250 the
  // blend still leaves a trace of the control, and nothing repaints after.
  if (HotKind == 0 || FadeLevel <= 0 || (Extras && Extras->PanelOpen())) return;
  const HotArea *a = FindHotArea(HotKind);
  if (!a) return;
  const double level = std::trunc((100 - FadeLevel) * 2.5);
  if (!(level >= 0 && level <= 255)) throw ERangeError("highlight level " + std::to_string(level));
  if (Scale == 1.0) {
    Overlay().BlendBlockTo(*Frame, a->AreaLeft, a->AreaTop, a->AreaRight - a->AreaLeft,
                           a->AreaBottom - a->AreaTop + 1, a->AreaLeft, a->AreaTop, 0, static_cast<uint8_t>(level));
    return;
  }
  // The controls are pictures: the lit one's part of the overlay (with a
  // margin for the filter) resized, the key kept exact.
  if (!ScaledOverlay || ScaledOverlayKind != HotKind) {
    const TXif &overlay = Overlay();
    constexpr int32_t Margin = 3;
    const int32_t x0 = std::clamp(a->AreaLeft - Margin, 0, overlay.Width);
    const int32_t y0 = std::clamp(a->AreaTop - Margin, 0, overlay.Height);
    const int32_t x1 = std::clamp(a->AreaRight + Margin, x0 + 1, overlay.Width);
    const int32_t y1 = std::clamp(a->AreaBottom + 1 + Margin, y0 + 1, overlay.Height);
    TXif part(x1 - x0, y1 - y0, false);
    overlay.CopyBlockTo(part, 0, 0, part.Width, part.Height, x0, y0);
    const uint32_t key = 0;
    ScaledOverlayLeft = OnScreen(x0);
    ScaledOverlayTop = OnScreen(y0);
    ScaledOverlay = std::make_unique<TXif>(ResizedPicture(part, std::max(1, OnScreen(x1) - ScaledOverlayLeft),
                                                          std::max(1, OnScreen(y1) - ScaledOverlayTop), &key));
    ScaledOverlayKind = HotKind;
  }
  const int32_t left = std::clamp<int32_t>(static_cast<int32_t>(std::floor(a->AreaLeft * Scale)), 0, Frame->Width);
  const int32_t top = std::clamp<int32_t>(static_cast<int32_t>(std::floor(a->AreaTop * Scale)), 0, Frame->Height);
  const int32_t right = std::clamp<int32_t>(static_cast<int32_t>(std::ceil(a->AreaRight * Scale)), left, Frame->Width);
  const int32_t bottom =
      std::clamp<int32_t>(static_cast<int32_t>(std::ceil((a->AreaBottom + 1.0) * Scale)), top, Frame->Height);
  const TXif &part = *ScaledOverlay;
  const int32_t sx = left - ScaledOverlayLeft, sy = top - ScaledOverlayTop;
  const int32_t w = std::min(right - left, part.Width - sx), h = std::min(bottom - top, part.Height - sy);
  if (sx < 0 || sy < 0 || w <= 0 || h <= 0) return;
  part.BlendBlockTo(*Frame, left, top, w, h, sx, sy, 0, static_cast<uint8_t>(level));
}

void TQuorlin::FadeStep() {
  const double T = FadeTarget;
  ++FadeCounter;
  const double old = FadeLevel;
  if (FadeCounter < 0) FadeLevel = T + FadeCounter * T / 10;
  if (FadeCounter > 0 && FadeCounter <= 80) FadeLevel = T;
  if (FadeCounter > 80) FadeLevel = T - (FadeCounter - 80) * T / 40;
  if (FadeCounter > 120) FadeCounter = FadeIdle;
  if (FadeCounter == FadeIdle) FadeLevel = 0;
  if (FadeLevel != old && FadeCounter != FadeIdle) Paint();
  Recompose = true;
}

void TQuorlin::Paint() {
  if (!Frame) return;
  if (!Recompose && !GetUpdateRect(Handle, nullptr, FALSE)) return;
  PAINTSTRUCT ps;
  BeginPaint(Handle, &ps);
  if (Recompose) ComposeFrame();
  Frame->PaintTo(WindowDc, OffsetX, OffsetY);
  PaintMargins();
  EndPaint(Handle, &ps);
  Recompose = false;
}

// ---------------------------------------------------------------- moves

void TQuorlin::OnPageChanged() {
  FitToPage();
  DrawSlider();
  ShowCurrentPage();
}

void TQuorlin::OnEndReached() {
  ButtonHeld = false;
  ShowMessageBox(Translate(uitext::TheEnd), Translate(uitext::TheEnd), {Translate(uitext::Ok)});
}

bool TQuorlin::IsTurnAnimated() const {
  const std::string v = ToLowerAscii(ValueOf(Book->Entries, "pageturn_animation"));
  return !v.empty() && (v[0] == 't' || v[0] == 'y' || v[0] == '1');
}

void TQuorlin::ShowCurrentPage() {
  const int32_t current = Book->Current;
  const bool backward = current < LastShownPage;
  const bool wasSpread = LastShownPage < 0 ? true : Book->IsSpreadPage(LastShownPage);
  const bool spread = Book->IsSpreadPage(current);
  if (!spread && wasSpread && !FullScreen) MoveTo(Left() + OnScreen(ModeShift), Top());
  if (spread && !wasSpread && !FullScreen) MoveTo(Left() - OnScreen(ModeShift), Top());
  bool animate = Book->IsTwoPage() && spread;
  if (LastWasSingle || !TurnWanted(current)) animate = false;
  LastShownPage = current;
  if (!IsTurnAnimated()) animate = false;
  if (animate) {
    ResetFade();
    RestoreFrame();
    Paint();
    LoadTurnDescriptionFrom(Book->Entries);
    // The turn plays on the screen's pixels: the page image and the margins at the scale.
    PrepareTurn(Surface()->Target(), Left() + OffsetX, Top() + OffsetY, OnScreen(TextToInt(ValueOf(Book->Entries, "anix"))),
                OnScreen(TextToInt(ValueOf(Book->Entries, "anitop"))),
                OnScreen(TextToInt(ValueOf(Book->Entries, "anibottom"))), Scale);
    CaptureOldPages(backward);
  }
  RenderCurrentView();
  if (FindBar) FindBar->ViewChanged();
  if (Selection) Selection->ViewChanged();
  Recompose = true;
  if (animate) {
    CaptureNewPages(backward);
    PlayTurn(backward);
    FinishTurn();
  }
  Paint();
  LastWasSingle = !spread;
  Access->ViewChanged();
}

bool TQuorlin::TurnWanted(int32_t current) const {
  // Under a dragged slider the spreads follow the pointer without turning,
  // and a move to the spread already shown turns nothing.
  return !SliderDragging && current != LastShownPage;
}

int TQuorlin::SliderRow(int y) const {
  // The pointer's row while the slider holds the mouse: above or below the
  // window (a signed 16-bit position) it stays on the slider's first or last row.
  double row = static_cast<int16_t>(static_cast<uint16_t>(y));
  if (Scale != 1.0) row = std::floor(row / Scale);
  return static_cast<int>(std::clamp<double>(row, SliderRect.top, SliderRect.bottom - 1));
}

void TQuorlin::MapPoint(int &x, int &y) const {
  if (FullScreen) {
    // Beside the view: outside, as a point past the window is.
    x -= OffsetX;
    y -= OffsetY;
    if (x < 0) x = WindowWidth;
    if (y < 0) y = Book->Header.ViewHeight;
    if (Scale != 1.0) {
      x = static_cast<int>(std::floor(x / Scale));
      y = static_cast<int>(std::floor(y / Scale));
    }
    if (x >= WindowWidth) x = 0;
    if (y >= Book->Header.ViewHeight) y = 0;
    return;
  }
  if (Scale != 1.0) {
    x = static_cast<int>(std::floor(x / Scale));
    y = static_cast<int>(std::floor(y / Scale));
  }
  if (x >= WindowWidth) x = 0;
  if (y >= Book->Header.ViewHeight) y = 0;
}

void TQuorlin::PageFromSlider(int x, int y) {
  const int32_t n = Book->PageCount();
  if (n <= 0) return; // a book without pages has nothing to move to
  const RECT &R = SliderRect;
  const double page = std::trunc((y - R.top) / (static_cast<double>(R.bottom - R.top) / n));
  Book->GoTo(static_cast<int32_t>(std::fmax(std::fmin(page, 2147483647.0), -2147483648.0)));
}

void TQuorlin::FollowLink(int32_t item) {
  std::string t = HotSpotLink(item);
  if (t.empty()) return;
  if (t[0] == '#') {
    t.erase(0, 1);
    const int32_t a = FindAnchor(t);
    if (a < 0) return;
    History.push_back(Book->Current);
    Book->GoTo(Book->SpreadStart(CheckedAt(Anchors(), a, "anchor").Page));
    SetCursor(ArrowCursor);
    return;
  }
  // Only a web or mail address goes to the system's opener, as it stands;
  // a click on any other target (a program, a script, a file) says so.
  if (!IsOpenableLink(t)) return ShowRefusedLink(t);
  ShellExecuteA(nullptr, "open", t.c_str(), "new", "", SW_SHOW);
}

void TQuorlin::ShowRefusedLink(const std::string &target) {
  std::string text = Translate(uitext::LinkNotOpened);
  if (text.empty()) text = uitext::LinkNotOpenedDefault;
  ShowMessageBox(text + uitext::LineBreak + TargetLines(target), text, {Translate(uitext::Ok)});
}

void TQuorlin::GoBack() {
  if (History.empty()) return;
  const int32_t page = History.back();
  Book->GoTo(page);
  if (!History.empty()) History.pop_back();
}

void TQuorlin::ShowAbout() {
  if (Book->Header.HideInformation == 1) return;
  const int32_t remembered = Book->Current;
  ResetFade();
  Book->GoTo(0);
  const TLifeToken alive = LifeToken();
  ShowMessageBox(BookInformationText(), uitext::AboutCaptionPrefix + Translate(uitext::About), {Translate(uitext::Ok)});
  if (*alive && Handle) Book->GoTo(remembered);
}

void TQuorlin::ShowBuildDate() {
  ShowMessageBox(uitext::BuildDateText + BuildDateText(), uitext::BuildDateCaption, {Translate(uitext::OkBuildDate)});
}

void TQuorlin::Minimize() {
  FadeCounter = FadeIdle;
  FadeLevel = 0;
  OwnMinimise = true;
  MinimisedFrom = {Left(), Top()};
  ShowWindow(Handle, SW_MINIMIZE);
}

namespace {

// What the print dialog hands back, released when the job is over.
struct TPrintDialog {
  PRINTDLGA Pd;
  TPrintDialog() { std::memset(&Pd, 0, sizeof Pd); }
  ~TPrintDialog() {
    if (Pd.hDC) DeleteDC(Pd.hDC);
    if (Pd.hDevMode) GlobalFree(Pd.hDevMode);
    if (Pd.hDevNames) GlobalFree(Pd.hDevNames);
  }
};

// The file a print to file went to, as the dialog names it; empty for a
// printer, or a port the system asks the file name for itself ("FILE:").
std::string PrintedFileOf(const PRINTDLGA &pd) {
  if (!(pd.Flags & PD_PRINTTOFILE) || !pd.hDevNames) return "";
  std::string file;
  if (const auto *names = static_cast<const DEVNAMES *>(GlobalLock(pd.hDevNames))) {
    file = reinterpret_cast<const char *>(names) + names->wOutputOffset;
    GlobalUnlock(pd.hDevNames);
  }
  if (!file.empty() && file.back() == ':') file.clear();
  return file;
}

} // namespace

POINT SheetPlace(HDC dc, int32_t width, int32_t height) {
  // Centred on the paper, not on the printable area, whose margins are
  // seldom even; moved into the printable area where the paper's middle
  // would put it outside.
  const int32_t horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  const int32_t paperW = GetDeviceCaps(dc, PHYSICALWIDTH), paperH = GetDeviceCaps(dc, PHYSICALHEIGHT);
  auto place = [](int32_t paper, int32_t offset, int32_t printable, int32_t size) {
    const int32_t centred = paper > 0 ? (paper - size) / 2 - offset : (printable - size) / 2;
    return std::clamp(centred, 0, std::max(0, printable - size));
  };
  return {place(paperW, GetDeviceCaps(dc, PHYSICALOFFSETX), horz, width),
          place(paperH, GetDeviceCaps(dc, PHYSICALOFFSETY), vert, height)};
}

SIZE PrintedSize(int32_t viewWidth, int32_t viewHeight, int32_t horz, int32_t vert) {
  // The reading area keeps its proportions and fills the height or the
  // width of the printable area, whichever limits first.
  const double aspect = static_cast<double>(viewWidth) / viewHeight;
  SIZE size{RoundEven(vert * aspect), vert};
  if (size.cx > horz) size = {horz, RoundEven(horz / aspect)};
  return size;
}

void TQuorlin::PrintBook() {
  TBook &book = *Book;
  if (book.PageCount() <= 0) return;
  TPrintDialog dialog;
  PRINTDLGA &pd = dialog.Pd;
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = Handle;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION;
  pd.nFromPage = CheckedCast<WORD>(book.Current, "page");
  pd.nToPage = pd.nFromPage;
  pd.nMinPage = 0;
  pd.nMaxPage = CheckedCast<WORD>(book.PageCount() - 1, "page");
  pd.nCopies = 1;
  if (!PrintDlgA(&pd) || !pd.hDC) return;
  int32_t from = 0, to = book.PageCount() - 1;
  if (pd.Flags & PD_PAGENUMS) {
    from = pd.nFromPage;
    to = pd.nToPage;
  }
  const int32_t remembered = book.Current;
  // A spread wider than tall goes on a landscape sheet; otherwise the sheet
  // stays as the dialog left it.
  if (book.Header.ViewWidth > book.Header.ViewHeight && pd.hDevMode) {
    if (auto *mode = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode))) {
      mode->dmFields |= DM_ORIENTATION;
      mode->dmOrientation = DMORIENT_LANDSCAPE;
      ResetDCA(pd.hDC, mode);
      GlobalUnlock(pd.hDevMode);
    }
  }
  const int32_t horz = GetDeviceCaps(pd.hDC, HORZRES);
  const int32_t vert = GetDeviceCaps(pd.hDC, VERTRES);
  const SIZE printed = PrintedSize(book.Header.ViewWidth, book.Header.ViewHeight, horz, vert);
  const int32_t printedWidth = printed.cx, printedHeight = printed.cy;
  const std::string name = Translate("PrintingDocumentTitle");
  DOCINFOA doc;
  std::memset(&doc, 0, sizeof doc);
  doc.cbSize = sizeof doc;
  doc.lpszDocName = name.c_str();
  // The job's own answers decide the closing message: a printer that failed
  // has not completed anything.
  bool jobOk = StartDocA(pd.hDC, &doc) > 0;
  const int32_t last = book.IsViewStart(to) ? to : to - 1;
  // Every move goes through OnPageChanged and ShowCurrentPage, as any other
  // move does: the window follows the sheets, turns included.
  // Each view is drawn at the printer's resolution, at the printed size,
  // and centred on the paper; a scale the drawing cannot take is stretched.
  const double scale = std::min(double(printedWidth) / book.Header.ViewWidth, double(printedHeight) / book.Header.ViewHeight);
  const bool drawScaled = scale >= 0.25 && scale <= 16;
  book.GoTo(from);
  {
    std::unique_ptr<TPageImage> sheet;
    while (jobOk && book.Current <= last) {
      jobOk = StartPage(pd.hDC) > 0;
      RenderCurrentView();
      Recompose = true;
      Paint();
      int32_t width = printedWidth;
      if (book.IsTwoPage() && !book.IsSpreadPage(book.Current)) width /= 2;
      if (drawScaled) {
        const int32_t viewWidth = ViewWidthFor(book, book.Current);
        if (!sheet || sheet->WindowWidth != viewWidth) {
          sheet.reset();
          sheet = std::make_unique<TPageImage>(book, viewWidth, scale);
        }
        sheet->Render();
        const TXif &picture = sheet->Surface->Target();
        const POINT at = SheetPlace(pd.hDC, picture.Width, picture.Height);
        picture.PaintTo(pd.hDC, at.x, at.y);
        SetActiveSurface(Surface());
      } else {
        const POINT at = SheetPlace(pd.hDC, width, printedHeight);
        Surface()->Target().StretchTo(pd.hDC, at.x, at.y, width, printedHeight);
      }
      jobOk = EndPage(pd.hDC) > 0 && jobOk;
      if (book.AtLastView()) break;
      book.Next();
    }
  }
  jobOk = EndDoc(pd.hDC) > 0 && jobOk;
  book.GoTo(remembered);
  RenderCurrentView();
  Recompose = true;
  Paint();
  const std::string file = PrintedFileOf(pd);
  if (jobOk && !file.empty()) {
    // Where the file went: the book's text for it, then the path.
    std::string said = Translate(uitext::PrintedToFile);
    if (said.empty()) said = uitext::PrintedToFileDefault;
    ShowMessageBox(said + uitext::LineBreak + TargetLines(file), Translate("PrintingCompleted"), {Translate(uitext::Ok)});
  } else if (jobOk) {
    ShowMessageBox(Translate("PrintingCompleted"), Translate("PrintingCompleted"), {Translate(uitext::Ok)});
  } else {
    // Books made before this text existed carry none; the failure still shows.
    std::string failed = Translate("PrintingFailed");
    if (failed.empty()) failed = "Printing failed.";
    ShowMessageBox(failed, failed, {Translate(uitext::Ok)});
  }
}

// ---------------------------------------------------------------- input

bool TQuorlin::HandleExtra(TMessage &m) {
  switch (m.Msg) {
  case WM_SYSCOMMAND:
    // The low four bits of the command are the system's own.
    if ((m.WParam & 0xFFF0) == SC_CLOSE) {
      m.Result = 0;
      Close();
    }
    return true;
  case WM_ACTIVATE:
  case WM_CAPTURECHANGED:
    Dragging = false;
    if (m.Msg == WM_CAPTURECHANGED || LOWORD(m.WParam) == WA_INACTIVE) {
      EndHold();
      SliderDragging = false;
    }
    return true;
  case WM_SIZE:
    if (m.WParam == SIZE_MINIMIZED) SleepMinimised();
    else WakeRestored();
    return true;
  case WM_SYSKEYDOWN:
    return KeyWhileIconic(m);
  case WM_LBUTTONDBLCLK:
    // A double click on the margin switches full screen, where the book
    // lets it; elsewhere it is a second press.
    if (!MessageBoxOpen() && Extras && Extras->Features.Has(TFeature::FullScreen) && !Extras->PanelOpen() &&
        OnPageMargin(static_cast<int16_t>(LOWORD(m.LParam)), static_cast<int16_t>(HIWORD(m.LParam)))) {
      int x = static_cast<int16_t>(LOWORD(m.LParam)), y = static_cast<int16_t>(HIWORD(m.LParam));
      MapPoint(x, y);
      if (HotKindAt(x, y) == 0 && HotSpotAt(x, y) == 0) {
        ToggleFullScreen();
        return true;
      }
    }
    return false;
  case WM_DPICHANGED: {
    if (FullScreen) return true; // the full screen keeps its own scale
    // Another screen: drawn anew at its scale, at the place the system
    // suggests; a report of the scale the window has already changes nothing.
    m.Result = 0;
    const double scale = ScaleForDpi(LOWORD(m.WParam));
    if (scale == Scale) return true;
    ChangeScale(scale);
    if (const RECT *suggested = reinterpret_cast<const RECT *>(m.LParam)) MoveTo(suggested->left, suggested->top);
    Paint();
    return true;
  }
  default:
    return false;
  }
}

void TQuorlin::MouseMove(int x, int y) {
  const int rawY = y;
  MapPoint(x, y);
  if (Selection && Selection->Move(x, y)) return;
  if (Extras && Extras->MouseMove(x, y)) return;
  if (Dragging) {
    POINT c{};
    GetCursorPos(&c);
    MoveTo(c.x - DragOffsetX, c.y - DragOffsetY);
  }
  if (SliderDragging) PageFromSlider(x, SliderRow(rawY));
  const uint16_t k = HotKindAt(x, y);
  HotSub = HotSubAt(x, y);
  if (k <= 5) FadeTarget = FadeTargets[k];
  if (k == 0) FadeCounter = FadeIdle;
  if (FadeCounter == FadeIdle) FadeCounter = -10;
  if (FadeCounter > 0) FadeCounter = 0;
  if (HotKind != k) {
    RestoreFrame();
    HotKind = k;
    FadeCounter = -10;
  }
  TSurface *s = Surface();
  if (s && x >= 0 && x < s->SurfaceWidth() && y >= 0 && y < s->SurfaceHeight() && HotSpotAt(x, y) != 0) {
    SetCursor(HandCursor);
    FadeTarget = 1;
  }
}

bool TQuorlin::ClickMeetsABox(bool down, int button) {
  if (button == 3) return MessageBoxOpen(); // no turning behind a box
  if (down && MessageBoxOpen()) {
    EndHold();
    SwallowRelease = true;
    CloseMessageBox();
    return true;
  }
  if (!down && (SwallowRelease || MessageBoxOpen())) {
    SwallowRelease = false;
    return true;
  }
  return false;
}

void TQuorlin::MouseButton(bool down, int button, int x, int y) {
  if (ClickMeetsABox(down, button)) return;
  if (button == 3 && Extras && Extras->MouseButton(down, button, x, y)) return;
  if (button == 3) {
    if (down) Book->Next();
    else Book->Previous();
    return;
  }
  const int rx = x, ry = y;
  MapPoint(x, y);
  if (Extras && Extras->MouseButton(down, button, x, y)) {
    ButtonHeld = false;
    return;
  }
  ButtonHeld = down;
  const uint16_t k = HotKindAt(x, y);
  const uint8_t s = HotSubAt(x, y);
  const int32_t item = HotSpotAt(x, y);
  // Shift and a press on the page select text, also where a hidden button
  // or a page corner lies over the text (not on the slider or the window's
  // buttons); a plain press on the page clears a selection.
  if (Selection) {
    const bool shift = (Modifiers & ModShift) != 0;
    if (down && (shift ? k != HotSlider && k != HotWindow : k == 0) && Selection->Press(x, y, shift)) return;
    if (!down && Selection->Release(x, y)) return;
  }
  if (item != 0) {
    if (!down) FollowLink(item);
    return;
  }
  if (k == 0 && !FullScreen) { // a full screen does not move
    Dragging = down;
    if (down) {
      SetCapture(Handle);
      DragOffsetX = rx;
      DragOffsetY = ry;
    } else {
      ReleaseCapture();
    }
  }
  if (down) {
    if (k == HotNextCorner) Book->Next();
    else if (k == HotPrevCorner) Book->Previous();
  }
  const TLifeToken alive = LifeToken();
  if (!down) {
    if (k == HotButtons) {
      if (s == 1) ShowAbout();
      else if (s == 2) PrintBook();
      else if (s == 4) GoBack();
    } else if (k == HotWindow) {
      if (s == 1) {
        if (!Dragging && !SliderDragging) {
          ResetFade();
          Close();
          return;
        }
      } else if (s == 2) {
        Minimize();
      }
    }
  }
  if (!*alive || !Handle) return; // the window went away during a message box
  if (k == HotSlider && down) {
    SliderDragging = true;
    SetCapture(Handle); // the drag goes on outside the window, and across its change of width
    PageFromSlider(x, y);
  }
  if (!down && SliderDragging) {
    SliderDragging = false;
    ReleaseCapture();
  }
}

void TQuorlin::Key(bool down, uint32_t vk) {
  if (!down) return;
  // The extras a book switches on take their keys first: the find field
  // while it is open, then the other extras, then find and copy's own keys.
  const bool shift = (Modifiers & ModShift) != 0, ctrl = (Modifiers & ModCtrl) != 0;
  if (FindBar && FindBar->IsOpen() && FindBar->Key(vk, shift, ctrl)) return;
  if (Extras && Extras->Key(vk, Modifiers)) return;
  if (FindBar && FindBar->Key(vk, shift, ctrl)) return;
  if (Selection && Selection->Key(vk, ctrl)) return;
  if (FocusKey(*this, vk)) return;
  switch (vk) {
  case VK_BACK: GoBack(); break;
  case VK_RETURN: Book->Next(); break;
  case VK_ESCAPE: Minimize(); break;
  case VK_SPACE: {
    const DWORD now = GetTickCount();
    if (now - static_cast<DWORD>(LastSpaceTime) >= 10000) {
      LastSpaceTime = static_cast<int32_t>(now);
      Book->Next();
    }
    break;
  }
  case VK_END: Book->Last(); break;
  case VK_HOME: Book->First(); break;
  case VK_UP: Book->Previous(); break;
  case VK_DOWN: Book->Next(); break;
  case 'V': ShowBuildDate(); break;
  case VK_F4: Close(); break;
  default: break;
  }
}

void TQuorlin::ExtrasRedraw() {
  // A panel or a mark changed: the frame anew, without a highlight.
  ResetFade();
  HotKind = 0;
  Recompose = true;
  InvalidateRect(Handle, nullptr, FALSE);
  Paint();
  Access->ViewChanged();
}

void TQuorlin::Char(uint8_t code) {
  if (FindBar && FindBar->Char(code)) return;
  if (Extras) Extras->Char(code);
}

POINT TQuorlin::CursorInWindow() const {
  POINT c{};
  GetCursorPos(&c);
  if (!Inside(c, Left(), Top(), Width(), Height())) return {-1, -1};
  int x = c.x - Left(), y = c.y - Top();
  MapPoint(x, y);
  return {x, y};
}

void TQuorlin::EndHold() {
  ButtonHeld = false;
  HoldTicks = 0;
}

bool TQuorlin::HoldStillThere() const {
  if (MessageBoxOpen()) return false;
  return ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
}

void TQuorlin::RepeatHeldCorner() {
  if (ButtonHeld && !HoldStillThere()) EndHold();
  const POINT c = CursorInWindow();
  if (ButtonHeld && c.x >= 0) ++HoldTicks;
  else HoldTicks = 0;
  if (HoldTicks > 20) {
    if (HotKind == HotNextCorner) Book->Next();
    else if (HotKind == HotPrevCorner) Book->Previous();
  }
}

void TQuorlin::CheckMouseLeft() {
  POINT c{};
  GetCursorPos(&c);
  if (Inside(c, Left(), Top(), Width(), Height())) return;
  if (FadeCounter > 0 && FadeCounter < 80) FadeCounter = 119;
}

void TQuorlin::SleepMinimised() {
  // Minimised, the reader has nothing to fade or repeat: its timer stops, so
  // it does not wake at all. It comes back without a highlight or a held
  // button (the release went elsewhere), as the timer would have left it.
  if (TimerAsleep || !Handle) return;
  KillTimer(Handle, ReaderTimer);
  TimerAsleep = true;
  if (MinimiseMayNotHappen && OwnMinimise) SetTimer(Handle, MinimiseCheckTimer, MinimiseCheckMs, nullptr);
  FadeCounter = FadeIdle;
  FadeLevel = 0;
  HotKind = 0;
  ButtonHeld = false;
  HoldTicks = 0;
  Recompose = true;
}

void TQuorlin::WakeRestored() {
  // Only the timer a minimise stopped comes back; a resize leaves the
  // running one as it is.
  if (!TimerAsleep || !Handle) return;
  KillTimer(Handle, MinimiseCheckTimer);
  OwnMinimise = false;
  SetTimer(Handle, ReaderTimer, ReaderTimerMs, nullptr);
  TimerAsleep = false;
}

bool TQuorlin::KeyWhileIconic(const TMessage &m) {
  // A key without Alt reaches a minimised window as a system key only when
  // the window kept the activation, i.e. nothing took its place: the reader
  // comes back and the key does what it does.
  constexpr LPARAM AltDown = LPARAM(1) << 29;
  if (!IsIconic(Handle) || (m.LParam & AltDown)) return false;
  ShowWindow(Handle, SW_RESTORE);
  SetForegroundWindow(Handle);
  SetFocus(Handle);
  bool callDefault = true;
  HandleMessage(WM_KEYDOWN, m.WParam, m.LParam & ~AltDown, callDefault);
  return true;
}

void TQuorlin::CheckMinimiseHappened() {
  KillTimer(Handle, MinimiseCheckTimer);
  if (!OwnMinimise || !IsIconic(Handle)) return;
  OwnMinimise = false;
  if (StillOnScreen()) ShowWindow(Handle, SW_RESTORE);
}

bool TQuorlin::StillOnScreen() const {
  // The screen where the window was still shows its last frame: sampled on
  // a grid, near enough for a screen of fewer colours.
  if (!Frame) return false;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  TXif seen(Frame->Width, Frame->Height, false);
  seen.GrabFrom(screen, MinimisedFrom.x, MinimisedFrom.y);
  ReleaseDC(nullptr, screen);
  int64_t same = 0, all = 0;
  for (int32_t y = 1; y < Frame->Height; y += 7)
    for (int32_t x = 1; x < Frame->Width; x += 7) {
      const uint32_t a = Frame->PixelAt(x, y), b = seen.PixelAt(x, y);
      bool alike = true;
      for (int shift : {0, 8, 16})
        alike = alike && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= 8;
      same += alike;
      ++all;
    }
  return all > 0 && same * 10 >= all * 9;
}

void TQuorlin::Timer(uint32_t id) {
  if (id == FindTimer) {
    if (FindBar) FindBar->Tick();
    else KillTimer(Handle, FindTimer);
    return;
  }
  if (id == MinimiseCheckTimer) return CheckMinimiseHappened();
  // Minimised without a word of it (a system that restores in its own
  // terms late, or never says): nothing to fade or repeat.
  if (IsIconic(Handle)) return SleepMinimised();
  if (FadeCounter == FadeIdle) return;
  const TLifeToken alive = LifeToken();
  RepeatHeldCorner();
  if (!*alive || !Handle) return;
  CheckMouseLeft();
  FadeStep();
}

// ---------------------------------------------------------------- program body

namespace {

// The message window neither wraps nor clips; its text area holds three
// lines of about 56 characters.
std::string WrapForBox(const std::string &text) {
  constexpr size_t Width = 56;
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > Width) {
      out += line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return out + line;
}

} // namespace

int RunReader() {
  try {
    // Each picture is decoded when a view first draws it: opening a book of
    // many photographs costs their records, not their pixels, and a damaged
    // picture ends the program (as a damaged page does) only when shown.
    SetPictureDecoding(TPictureDecoding::WhenUsed);
    CreateInterfaceFont();
    LoadUiImages();
    ResetStyles();
    ClassIcon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    TWinPtr<TQuorlin> reader(new TQuorlin());
    reader->Show();
    reader->Run();
    reader.reset(); // saves the page on screen; nothing if the system destroyed the window
    return 0;
  } catch (const std::exception &e) {
    return ShowBookError(e.what());
  }
}

int ShowBookError(const std::string &why) {
  const std::string text = "The book cannot be shown.\r\n\r\n" + why;
  if (MessageBoxA(nullptr, text.c_str(), "Quorlin", MB_OK | MB_ICONERROR | MB_TASKMODAL) == 0) {
    // No system box (a bare X server without its fonts): our own window,
    // so that a reader started by a double click does not end unseen.
    try {
      CreateInterfaceFont();
      LoadUiImages();
      ShowMessageBox("The book cannot be shown.\r\n" + WrapForBox(why), "Quorlin", {"OK"}, true);
    } catch (const std::exception &) {
      // The text is on stderr already.
    }
  }
  return 1;
}
