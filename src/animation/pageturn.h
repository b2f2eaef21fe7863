// The page-turn animation: a leaf of the book turns over between two spreads.
//
// The book carries the motion as key frames (entry "anime"): every frame is
// the top edge of the turning leaf as a line of points from the top of the
// spine outward, in a fixed reference frame (left page at x = 100 ... 440,
// right page 440 ... 780, pages 430 high from y = 100). Each frame is scaled
// to the window, the page image is laid along the line column by column over
// a picture of what lies beneath, and the result is painted straight onto the
// screen. A backward turn plays the same frames mirrored about the spine.
//
// One turn runs inside the reader's page change, in this order:
//   LoadTurnDescription, PrepareTurn, CaptureOldPages, (the reader renders
//   the new spread into its page surface), CaptureNewPages, PlayTurn,
//   FinishTurn (the reader then repaints itself).
#pragma once

#include "bookdata/myclasses.h"
#include "platform/win32.h"
#include "render/xif3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Description units.
constexpr int32_t RefOrigin = 100;
constexpr int32_t RefPageWidth = 340;
constexpr int32_t RefPageHeight = 430;

struct TTurnPoint {
  int32_t X = 0;
  int32_t Y = 0;
};
using tpoints = std::vector<TTurnPoint>;
struct tframe {
  tpoints Points;
};

// The frames of the last loaded description, in playing order.
extern std::vector<tframe> TurnFrames;
// Milliseconds the frames are spread over; 1000 until a description is loaded.
extern int32_t TurnDuration;

// Limits on what a turn may cost, so that a damaged book cannot make the
// reader allocate or wait without end. A description or a placement beyond
// them leaves the turn empty: the spreads change without a turn, as with a
// description of no frames, and TurnRefusal() says why.
constexpr int32_t TurnMaxFrames = 1000;
constexpr int64_t TurnMaxPoints = 100000;
constexpr int32_t TurnMaxDuration = 10000;
constexpr int32_t TurnMaxViewSide = 16384;
// The four views of a turn together, and the pixels written over the whole
// turn (background copies, strips, paints: about a second of drawing; more
// would freeze the reader). Both are for a screen of 1 x: a screen of scale
// s has s * s times the pixels, so the budgets grow with it.
constexpr int64_t TurnMaxViewBytes = int64_t(64) << 20;
constexpr int64_t TurnMaxPixelWork = int64_t(400) << 20;
// A budget at a screen scale (taken within 1 ... 4).
int64_t TurnBudgetAt(int64_t budget, double scale);

// Why the last LoadTurnDescription or PrepareTurn left no turn to play;
// empty when nothing was refused.
const std::string &TurnRefusal();

// The placement of one turn and its views. Unit state, one turn at a time.
struct TTurnState {
  int32_t Anix = 0, Anitop = 0, Anibottom = 0;
  int32_t MinX = 0, MinY = 0, SpanX = 0, SpanY = 0;
  double ScaleX = 0, ScaleY = 0;
  int32_t OriginX = 0, OriginY = 0; // frame-view column and row of description point (100, 100)
  int32_t AreaX = 0, AreaY = 0;     // screen position of the page area's top-left corner
  int32_t ScreenX = 0, ScreenY = 0; // screen position of the frame view's top-left corner
  int32_t LeafWidth = 0, LeafHeight = 0; // W and H: one page in pixels
  int32_t Half = 0;                      // surface column where the right page begins
  bool Empty = true;                     // nothing to play: the spreads change without a turn

  const tview *Surface = nullptr; // the reader's page surface, borrowed
  // FrameView is written only by the operations below: a frame then lays the
  // background again only where the leaf drew, and paints only what changed.
  std::unique_ptr<TXif> FrameView, BackgroundView, LeafFront, LeafBack;
  const TXif *SourcePage = nullptr; // the leaf face the current segment is drawn from
  // LeafFront and LeafBack column by column, made when a curled edge first
  // needs them after the pages were captured and freed with the turn. Their
  // size follows the pages, not the description, so the view budget leaves
  // them out.
  std::vector<uint32_t> FrontColumns, BackColumns;
  HDC ScreenDc = nullptr;
  // FrameView shows BackgroundView (and the screen shows FrameView) except
  // in the rows LeafTop[c] .. LeafBottom[c] - 1 of each column c.
  bool FrameLaid = false;
  std::vector<int32_t> LeafTop, LeafBottom;
  // Frame-view rows and columns the screen does not show yet (the new page
  // laid before the first frame): painted with the next frame.
  int32_t PendingLeft = 0, PendingTop = 0, PendingRight = 0, PendingBottom = 0;
};
TTurnState &TurnState();

// Reads a description (the value of the book entry "anime", a name = value
// text) into TurnFrames and TurnDuration.
void LoadTurnDescription(const std::string &anime);
// The same from the book's entries.
void LoadTurnDescriptionFrom(const ttable &entries);

// surface: the reader's page surface, still showing the spread being left,
// as the window shows it; its pixel (x, y) is on the screen at (windowLeft +
// x, windowTop + y). The margins are the book entries "anix", "anitop" and
// "anibottom", already at the screen's scale, the scale the budgets follow.
void PrepareTurn(const tview &surface, int32_t windowLeft, int32_t windowTop, int32_t anix, int32_t anitop,
                 int32_t anibottom, double scale = 1.0);
// backward: the new page number is smaller than the one shown before.
void CaptureOldPages(bool backward);
void CaptureNewPages(bool backward);
// Shows every frame, spread evenly over TurnDuration; returns once the last
// one is on the screen.
void PlayTurn(bool backward);
void FinishTurn();

// Steps of a frame, exposed for tests and benchmarks.
int32_t LeafColumns(int32_t frame);
void DrawTurnFrame(int32_t frame, bool mirror);
void DrawLeaf(int32_t frame, bool mirror);
void DrawLeafColumn(int32_t column, int32_t row, int32_t sourceColumn);
