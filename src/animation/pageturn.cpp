// Page-turn animation from the book's key frames.
#include "animation/pageturn.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

std::vector<tframe> TurnFrames;
int32_t TurnDuration = 1000;

TTurnState &TurnState() {
  static TTurnState state;
  return state;
}

namespace {
std::string &Refusal() {
  static std::string why;
  return why;
}
} // namespace

const std::string &TurnRefusal() { return Refusal(); }

namespace {

// Integers of the description: leading blanks skipped, an optional sign,
// then digits up to the first character that is not one; nothing reads 0.
int32_t DescriptionInt(const std::string &text, const char *what) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > int64_t{1} << 31) throw ERangeError(std::string("page-turn ") + what + " '" + text + "' out of range");
  }
  return CheckedCast<int32_t>(negative ? -v : v, what);
}

int32_t Trunc(double v, const char *what) {
  double t = std::trunc(v);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw ERangeError(std::string("page-turn ") + what + " out of range");
  return static_cast<int32_t>(t);
}

// Frame-view column of a description x (before mirroring), relative to OriginX.
int32_t ColumnOf(int32_t x, double scale) { return RoundEven(CheckedSub(x, RefOrigin) * scale); }

const tframe &Frame(int32_t frame) { return CheckedAt(TurnFrames, frame, "page-turn frame"); }

uint32_t Half(uint32_t p) { return (p >> 1) & 0x7F7F7F7Fu; }

// A leaf's edge crosses each column about once; an edge that zig-zags over
// the view many times over is damage, and would stall the reader.
int64_t ZigZagStrips(int32_t frameWidth) { return 4 * int64_t(frameWidth); }

} // namespace

void LoadTurnDescription(const std::string &anime) {
  ttable table;
  ParseSettings(anime, table);
  std::unordered_map<std::string, std::string> values;
  if (table.Columns.size() >= 2)
    for (size_t r = 0; r < table.Columns[0].size(); ++r) values.emplace(table.Columns[0][r], table.Columns[1][r]);
  auto value = [&](const std::string &key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };

  Refusal().clear();
  // Beyond the limits the description gives no turn; the frames are empty.
  auto refuse = [](std::string why) {
    TurnFrames.clear();
    Refusal() = std::move(why);
  };
  int32_t count = DescriptionInt(value("framecount"), "framecount");
  if (count < 0) throw ERangeError("page-turn framecount " + std::to_string(count));
  if (count > TurnMaxFrames)
    return refuse("page-turn framecount " + std::to_string(count) + " is over the limit of " +
                  std::to_string(TurnMaxFrames));
  int32_t duration = DescriptionInt(value("duration"), "duration");
  std::vector<int32_t> counts(static_cast<size_t>(count));
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t points = DescriptionInt(value("frame." + std::to_string(i)), "point count");
    if (points < 0) throw ERangeError("page-turn frame " + std::to_string(i) + " with " + std::to_string(points) + " points");
    total += points;
    if (total > TurnMaxPoints)
      return refuse("page-turn description of more than " + std::to_string(TurnMaxPoints) +
                    " points is over the limit");
    counts[i] = points;
  }
  std::vector<tframe> frames(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) frames[i].Points.resize(static_cast<size_t>(counts[i]));
  for (int32_t i = 0; i < count; ++i)
    for (size_t j = 0; j < frames[i].Points.size(); ++j) {
      std::string y = value(std::to_string(i) + "." + std::to_string(j));
      std::string x = SplitAt(y, ",");
      frames[i].Points[j] = TTurnPoint{DescriptionInt(x, "x"), DescriptionInt(y, "y")};
    }
  TurnFrames = std::move(frames);
  TurnDuration = duration;
}

void LoadTurnDescriptionFrom(const ttable &entries) { LoadTurnDescription(ValueOf(entries, "anime")); }

void PrepareTurn(const tview &surface, int32_t windowLeft, int32_t windowTop, int32_t anix, int32_t anitop,
                 int32_t anibottom) {
  TTurnState &s = TurnState();
  s.Surface = &surface;
  s.Anix = anix;
  s.Anitop = anitop;
  s.Anibottom = anibottom;
  s.AreaX = CheckedAdd(windowLeft, anix);
  s.AreaY = CheckedAdd(windowTop, anitop);
  s.Half = surface.Width / 2;
  s.Empty = true;

  Refusal().clear();
  auto refuse = [](std::string why) { Refusal() = std::move(why); };

  if (TurnFrames.empty() || TurnFrames[0].Points.empty()) return;
  int32_t minX = TurnFrames[0].Points[0].X, maxX = minX;
  int32_t minY = TurnFrames[0].Points[0].Y, maxY = minY;
  for (const tframe &f : TurnFrames)
    for (const TTurnPoint &p : f.Points) {
      minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
      minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
    }
  s.MinX = minX;
  s.MinY = minY;
  // In 64 bits and floating point first: points far apart or far away make
  // a turn too large to play, not an overflow.
  const int64_t spanX = int64_t(maxX) - minX + 10, spanY = int64_t(maxY) - minY;
  s.ScaleX = (double(surface.Width) - 2.0 * anix) / RefPageWidth / 2;
  s.ScaleY = (double(surface.Height) - (double(anitop) + anibottom)) / RefPageHeight;
  const double sides[] = {RefPageWidth * s.ScaleX, RefPageHeight * s.ScaleY, double(spanX) * s.ScaleX,
                          (double(spanY) + RefPageHeight) * s.ScaleY};
  const double origins[] = {(RefOrigin - double(minX)) * s.ScaleX, (RefOrigin - double(minY)) * s.ScaleY};
  // Margins that leave no page (or a negative one) leave nothing to turn.
  for (double side : sides)
    if (!(side > 0.5)) return;
  for (double side : sides)
    if (side > TurnMaxViewSide)
      return refuse("page-turn view side of " + std::to_string(int64_t(side)) + " pixels is over the limit of " +
                    std::to_string(TurnMaxViewSide));
  for (double origin : origins)
    if (!(std::fabs(origin) < TurnMaxViewSide * 4.0)) return refuse("page-turn description lies far outside the pages");
  if (spanX > INT32_MAX || spanY > INT32_MAX) return refuse("page-turn description spans more than 2^31 units");
  s.SpanX = static_cast<int32_t>(spanX);
  s.SpanY = static_cast<int32_t>(spanY);
  s.OriginX = RoundEven(origins[0]);
  s.OriginY = RoundEven(origins[1]);
  s.ScreenX = CheckedSub(s.AreaX, s.OriginX);
  s.ScreenY = CheckedSub(s.AreaY, s.OriginY);
  s.LeafWidth = RoundEven(sides[0]);
  s.LeafHeight = RoundEven(sides[1]);
  const int32_t fw = RoundEven(sides[2]), fh = RoundEven(sides[3]);

  const int64_t viewBytes = 8 * (int64_t(fw) * fh + int64_t(s.LeafWidth) * s.LeafHeight);
  if (viewBytes > TurnMaxViewBytes)
    return refuse("page-turn views of " + std::to_string(viewBytes >> 20) + " MiB are over the budget of " +
                  std::to_string(TurnMaxViewBytes >> 20) + " MiB");
  // Every frame copies the background and paints the frame view; the strips
  // of a frame that the zig-zag guard passes over are not drawn.
  int64_t work = 0;
  for (int32_t f = 0; f < static_cast<int32_t>(TurnFrames.size()); ++f) {
    const int64_t strips = LeafColumns(f);
    work += 2 * int64_t(fw) * fh + (strips > ZigZagStrips(fw) ? 0 : strips * s.LeafHeight);
    if (work > TurnMaxPixelWork)
      return refuse("page-turn of " + std::to_string(TurnFrames.size()) + " frames would take more than " +
                    std::to_string(TurnMaxPixelWork >> 20) + " Mpixels of drawing");
  }
  s.Empty = false;

  if (!s.FrameView) {
    s.FrameView = std::make_unique<TXif>(fw, fh, true); // painted every frame: no temporary
    s.BackgroundView = std::make_unique<TXif>(fw, fh, false);
    s.ScreenDc = GetDC(nullptr);
    s.BackgroundView->GrabFrom(s.ScreenDc, s.ScreenX, s.ScreenY);
  }
}

// Surface columns map to frame-view columns as c -> c - anix + OriginX: the
// left page (at anix) lands on OriginX, the right page (at Half) beside it.
void CaptureOldPages(bool backward) {
  TTurnState &s = TurnState();
  if (s.Empty) return;
  const int32_t W = s.LeafWidth, H = s.LeafHeight;
  s.LeafBack = std::make_unique<TXif>(W, H, false);
  s.LeafFront = std::make_unique<TXif>(W, H, false);
  s.LeafBack->FillAll(0);
  s.LeafFront->FillAll(0);
  s.Surface->CopyBlockTo(*s.LeafFront, 0, 0, W, H, backward ? s.Anix : s.Half, s.Anitop);
  s.Surface->CopyBlockTo(*s.BackgroundView, s.OriginX, s.OriginY, W, H, s.Anix, s.Anitop);
}

void CaptureNewPages(bool backward) {
  TTurnState &s = TurnState();
  if (s.Empty) return;
  const int32_t W = s.LeafWidth, H = s.LeafHeight;
  if (!backward) {
    s.Surface->CopyBlockTo(*s.LeafBack, 0, 0, W, H, s.Anix, s.Anitop);
    // The whole new right page, from its first column, where it lies.
    s.Surface->CopyBlockTo(*s.BackgroundView, CheckedAdd(s.OriginX, CheckedSub(s.Half, s.Anix)), s.OriginY, W, H,
                           s.Half, s.Anitop);
  } else {
    s.Surface->CopyBlockTo(*s.BackgroundView, s.OriginX, s.OriginY, W, H, s.Anix, s.Anitop);
    s.Surface->CopyBlockTo(*s.LeafBack, 0, 0, W, H, s.Half, s.Anitop);
  }
}

void PlayTurn(bool backward) {
  TTurnState &s = TurnState();
  if (s.Empty) return;
  const int32_t count = static_cast<int32_t>(TurnFrames.size());
  const int64_t duration = std::clamp<int64_t>(TurnDuration, 0, TurnMaxDuration);
  const DWORD start = GetTickCount();
  for (int32_t f = 0; f < count; ++f) {
    // Frame f is due at f / (count - 1) of the duration: the first at once,
    // the last at the end. A late frame is drawn at once, never skipped.
    if (f > 0 && duration > 0) {
      DWORD due = static_cast<DWORD>(duration * f / (count - 1));
      DWORD elapsed = GetTickCount() - start;
      if (elapsed < due) Sleep(due - elapsed);
    }
    DrawTurnFrame(f, backward);
  }
}

void FinishTurn() {
  TTurnState &s = TurnState();
  if (s.ScreenDc) ReleaseDC(nullptr, s.ScreenDc);
  s.ScreenDc = nullptr;
  s.SourcePage = nullptr;
  s.LeafBack.reset();
  s.LeafFront.reset();
  s.BackgroundView.reset();
  s.FrameView.reset();
  s.Surface = nullptr;
  s.Empty = true;
}

int32_t LeafColumns(int32_t frame) {
  const TTurnState &s = TurnState();
  const tpoints &p = Frame(frame).Points;
  int32_t total = 0;
  for (size_t j = 0; j + 1 < p.size(); ++j)
    total = CheckedAdd(total, std::abs(CheckedSub(ColumnOf(p[j + 1].X, s.ScaleX), ColumnOf(p[j].X, s.ScaleX))));
  return total;
}

void DrawTurnFrame(int32_t frame, bool mirror) {
  TTurnState &s = TurnState();
  if (s.Empty || !s.FrameView) return;
  s.BackgroundView->CopyTo(*s.FrameView, 0, 0);
  DrawLeaf(frame, mirror);
  if (s.ScreenDc) s.FrameView->PaintTo(s.ScreenDc, s.ScreenX, s.ScreenY);
}

void DrawLeaf(int32_t frame, bool mirror) {
  TTurnState &s = TurnState();
  const int32_t total = LeafColumns(frame);
  if (total == 0 || !s.FrameView || !s.LeafFront || !s.LeafBack) return;
  if (total > ZigZagStrips(s.FrameView->Width)) return;
  const tpoints &p = Frame(frame).Points;
  const int32_t W = s.LeafWidth;
  const double step = double(W) / total;
  // Mirrored strips reflect about the spine, frame-view column OriginX + W.
  const int32_t spineTwice = CheckedMul(CheckedAdd(s.OriginX, W), 2);
  int32_t k = 0;
  for (size_t j = 0; j + 1 < p.size(); ++j) {
    const int32_t x0 = ColumnOf(p[j].X, s.ScaleX), x1 = ColumnOf(p[j + 1].X, s.ScaleX);
    const int32_t length = std::abs(CheckedSub(x1, x0));
    double y = CheckedSub(p[j].Y, RefOrigin) * s.ScaleY;
    const double ystep = length == 0 ? 0.0 : CheckedSub(p[j + 1].Y, p[j].Y) * s.ScaleY / length;
    const int32_t dir = p[j].X > p[j + 1].X ? -1 : 1;
    s.SourcePage = dir == 1 ? s.LeafFront.get() : s.LeafBack.get();
    for (int32_t c = x0; c != x1; c += dir) {
      int32_t t = Trunc(k * step, "strip");
      if (mirror) t = W - 1 - t;
      if (dir == -1) t = W - 1 - t;
      int32_t column = CheckedAdd(s.OriginX, c);
      if (mirror) column = CheckedSub(spineTwice, column);
      const int32_t row = CheckedAdd(Trunc(y, "strip row"), s.OriginY);
      DrawLeafColumn(column, row, t);
      ++k;
      y += ystep;
    }
  }
}

void DrawLeafColumn(int32_t column, int32_t row, int32_t sourceColumn) {
  TTurnState &s = TurnState();
  const TXif *source = s.SourcePage;
  TXif *frame = s.FrameView.get();
  if (!source || !frame) return;
  if (sourceColumn < 0 || sourceColumn >= source->Width)
    throw ERangeError("page-turn source column " + std::to_string(sourceColumn) + " outside the page");
  // What falls outside the frame view is not written.
  if (column < 0 || column >= frame->Width) return;
  const int32_t height = source->Height;
  int32_t first = std::max<int32_t>(0, -row);
  int32_t last = std::min<int64_t>(height - 1, int64_t(frame->Height) - 1 - row);
  if (first > last) return;
  // Row i of the strip: the first mixes with the background, the others
  // average their source row with the one above it. Rows are stored bottom
  // up, so one row down is one row lower in memory.
  const ptrdiff_t down = -static_cast<ptrdiff_t>(frame->Width), sourceDown = -static_cast<ptrdiff_t>(source->Width);
  uint32_t *to = frame->Row(row + first) + column;
  const uint32_t *from = source->Row(first) + sourceColumn;
  uint32_t above = first == 0 ? *to : from[-sourceDown];
  for (int32_t i = first; i <= last; ++i, to += down, from += sourceDown) {
    uint32_t here = *from;
    *to = Half(above) + Half(here);
    above = here;
  }
}
