// The reader window: a borderless TWin whose whole area is the page or the
// two facing pages, a one-pixel border and hidden controls that fade in
// under the mouse. It owns the open book and everything drawn for it.
#pragma once

#include "app/StdWin.h"
#include "app/findbar.h"
#include "app/extras.h"
#include "app/help.h"
#include "app/selection.h"
#include "bookdata/features.h"
#include "bookdata/bookclass.h"
#include "render/pageimage.h"
#include "render/xif3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The highlight's idle counter value.
inline constexpr int32_t FadeIdle = 0xFFFF;
// Moving between a single page and a spread shifts the window by one page
// of the page-turn's reference frame.
inline constexpr int32_t ModeShift = 340;

class TQuorlin;
std::unique_ptr<TAccSource> NewReaderAccess(TQuorlin &reader);
// Tab and Shift+Tab move the keyboard focus through the hidden controls of a
// book with the extra keys, and Enter or Space press the focused one; true
// when the key was taken so.
bool FocusKey(TQuorlin &reader, uint32_t virtualKey);

class TQuorlin : public TWin, public TExtrasHost {
public:
  // With no book the window creates and loads its own (the program's book).
  explicit TQuorlin(std::unique_ptr<TBook> book = nullptr);

  // Layout and painting.
  void CreateSurfaces();
  void FitAndCentre();
  void FitToPage();
  void RemakeSurfaces(); // surfaces, window and controls for the current size and scale
  void LayoutControls();
  void LayoutSlider();
  void DrawSlider();
  void DrawSliderThumb(int32_t page, uint32_t pixel);
  void LoadCursors();
  void RenderCurrentView();
  std::string BookInformationText() const;
  void ComposeFrame();
  void RestoreFrame();
  void ResetFade() { FadeLevel = 0; }
  void FadeStep();

  // Navigation and input.
  void ShowCurrentPage();
  void OnPageChanged();
  void OnEndReached();
  void MapPoint(int &x, int &y) const;
  void PageFromSlider(int x, int y);
  int SliderRow(int y) const;
  bool TurnWanted(int32_t current) const;
  void FollowLink(int32_t item);
  void ShowRefusedLink(const std::string &target); // a box naming a link the reader will not open
  void GoBack();
  void ShowAbout();
  void ShowBuildDate();
  void Minimize();
  // The timer stops while the window is minimised and runs again on restore.
  void SleepMinimised();
  void WakeRestored();
  // A minimise that did not happen (a system without a window manager
  // leaves the window on screen while calling it minimised): the window
  // comes back on a key and once it is seen still on the screen.
  bool KeyWhileIconic(const TMessage &m);
  void CheckMinimiseHappened();
  bool StillOnScreen() const;
  void RepeatHeldCorner();
  // A held button ends wherever its release cannot reach the window: it
  // went to another window, a box took the mouse, the window was left.
  void EndHold();
  // A click while a box is open: a press closes the box, and neither it nor
  // its release acts on the page behind. True when the click is taken.
  bool ClickMeetsABox(bool down, int button);
  bool HoldStillThere() const;
  void CheckMouseLeft();
  POINT CursorInWindow() const;
  bool IsTurnAnimated() const;
  void PrintBook();

  std::string BookKey() const;

  // Fields after those of the framework.
  std::unique_ptr<TBook> Book;
  int32_t WindowWidth = 0;
  // The page surface (active surface), the page background, its picture
  // index and the cover, all at WindowWidth.
  std::unique_ptr<TPageImage> Image;
  std::unique_ptr<TXif> Frame; // the window image: page surface plus highlight
  uint16_t HotKind = 0;
  uint8_t HotSub = 0;
  bool Dragging = false;
  bool SliderDragging = false;
  int32_t DragOffsetX = 0;
  int32_t DragOffsetY = 0;
  int32_t FadeCounter = FadeIdle;
  double FadeLevel = 0;
  bool ButtonHeld = false;
  int32_t HoldTicks = 0;
  RECT SliderRect{};
  HCURSOR ArrowCursor = nullptr;
  HCURSOR HandCursor = nullptr;
  TWinPtr<THelpWin> InfoWindow;
  int32_t InfoShownAt = 0;
  int32_t LastSpaceTime = 0;
  std::vector<int32_t> History;
  bool Recompose = false;
  bool TimerAsleep = false; // stopped while minimised
  bool SwallowRelease = false; // the press went to closing a box
  bool OwnMinimise = false; // the last minimise was the reader's own (Esc, the button)
  POINT MinimisedFrom{};    // where the window was on the screen then
  // The screen's scale: the window, its page image and its controls are
  // Scale times the layout's size; clicks and the hit map stay in layout pixels.
  double Scale = 1.0;
  // The lit control's part of the overlay at Scale, made when a highlight
  // needs it, and where it lies on the frame.
  std::unique_ptr<TXif> ScaledOverlay;
  int32_t ScaledOverlayKind = 0, ScaledOverlayLeft = 0, ScaledOverlayTop = 0;

  int32_t OnScreen(int32_t length) const { return ScaledLength(length, Scale); }
  // Takes a new scale (a move to another screen): everything drawn is remade.
  void ChangeScale(double scale);

  TSurface *Surface() const { return Image ? Image->Surface.get() : nullptr; }

  // The extras the book switches on (none without its entry: the plain reader).
  TReaderFeatures Features;
  std::unique_ptr<TFindBar> FindBar;     // with Find
  std::unique_ptr<TSelection> Selection; // with Copy
  // The extras the book switches on (none: the plain reader).
  std::unique_ptr<TReaderExtras> Extras;

  // Full screen: the window covers Monitor, the view drawn at (OffsetX,
  // OffsetY) in window pixels with the margins around it; the window's place
  // and scale before it.
  void ToggleFullScreen();
  void EnterFullScreen();
  void LeaveFullScreen();
  void PlaceInFullScreen();
  void PaintMargins();
  bool OnPageMargin(int x, int y) const; // window pixels
  bool FullScreen = false;
  RECT Monitor{};
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t SavedLeft = 0, SavedTop = 0;
  double SavedScale = 1.0;
  bool SavedSpread = false;
  std::unique_ptr<TXif> Margin, MarginSide;

  // What screen readers find in the window (app/readeraccess); made before
  // the window itself.
  std::unique_ptr<TAccSource> Access = NewReaderAccess(*this);

protected:
  ~TQuorlin() override;
  bool HandleExtra(TMessage &message) override;
  // A message box stays until it is answered: neither a click on the reader
  // nor a window manager handing the focus back (after the about box's turn
  // to the cover resized the window) takes the activation from it.
  bool RefusesActivation() const override { return MessageBoxOpen(); }
  TAccSource *Accessible() override { return Access.get(); }
  void AfterCreate() override;
  void BeforeDestroy() override;
  void Paint() override;
  void MouseMove(int x, int y) override;
  void MouseButton(bool down, int button, int x, int y) override;
  void Key(bool down, uint32_t virtualKey) override;
  void Char(uint8_t code) override;
  void Timer(uint32_t id) override;

private:
  TBook &ExtrasBook() override { return *Book; }
  int32_t ExtrasViewWidth() const override { return WindowWidth; }
  void ExtrasRedraw() override;
  void ExtrasPushHistory(int32_t page) override { History.push_back(page); }
  void ExtrasPrint() override { PrintBook(); }
  void ExtrasAbout() override { ShowAbout(); }
  void ExtrasToggleFullScreen() override { ToggleFullScreen(); }
  bool ExtrasFullScreen() const override { return FullScreen; }
  std::string ExtrasBookKey() const override { return BookKey(); }
  void OpenBook();
  void SetUpExtras();
  // What the extras draw over the composed frame.
  void DrawExtras();
  void ShowBookInformation();
  void ShowFirstLaunchHint();
  void PlacePicture(const TXif &picture, int32_t x, int32_t y, int32_t kind, int32_t sub);
};

// Unit state used by ShowCurrentPage and the highlight; reset when a reader
// window is created.
extern int32_t LastShownPage;
extern bool LastWasSingle;
extern int32_t FadeTarget;
// The level the highlight fades in to, by hot kind 0-5.
inline constexpr int32_t FadeTargets[6] = {80, 80, 50, 50, 80, 50};

// Where a picture of width x height device pixels goes on the printer's
// printable area: centred on the paper, kept inside the printable area.
POINT SheetPlace(HDC dc, int32_t width, int32_t height);

// The picture printed on a printable area of horz x vert device pixels.
SIZE PrintedSize(int32_t viewWidth, int32_t viewHeight, int32_t horz, int32_t vert);

// A link target as a message window shows it: at most two lines.
std::string TargetLines(const std::string &target);

// The build date text, "03/02/2004, 12:56:20 PM" (UTC of the build).
std::string BuildDateText();

// The program body: start-up work, the reader window, its loop, shutdown.
// Returns the exit code.
int RunReader();

// The box of a book that cannot be shown, saying why; returns the exit code 1.
int ShowBookError(const std::string &why);
