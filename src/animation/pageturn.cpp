// Page-turn animation from the book's key frames.
#include "animation/pageturn.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

int64_t TurnBudgetAt(int64_t budget, double scale) {
  const double s = std::isfinite(scale) ? std::clamp(scale, 1.0, 4.0) : 1.0;
  return static_cast<int64_t>(static_cast<double>(budget) * s * s);
}

void PrepareTurn(const tview &surface, int32_t windowLeft, int32_t windowTop, int32_t anix, int32_t anitop,
                 int32_t anibottom, double scale) {
  TTurnState &s = TurnState();
  s.Surface = &surface;
  s.Anix = anix;
  s.Anitop = anitop;
  s.Anibottom = anibottom;
  s.AreaX = CheckedAdd(windowLeft, anix);
  s.AreaY = CheckedAdd(windowTop, anitop);
  s.Half = surface.Width / 2;
  s.Empty = true;
  s.FrameLaid = false;
  s.PendingLeft = s.PendingRight = 0;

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
  const int64_t maxViewBytes = TurnBudgetAt(TurnMaxViewBytes, scale);
  const int64_t maxWork = TurnBudgetAt(TurnMaxPixelWork, scale);
  if (viewBytes > maxViewBytes)
    return refuse("page-turn views of " + std::to_string(viewBytes >> 20) + " MiB are over the budget of " +
                  std::to_string(maxViewBytes >> 20) + " MiB");
  // Every frame copies the background and paints the frame view; the strips
  // of a frame that the zig-zag guard passes over are not drawn.
  int64_t work = 0;
  for (int32_t f = 0; f < static_cast<int32_t>(TurnFrames.size()); ++f) {
    const int64_t strips = LeafColumns(f);
    work += 2 * int64_t(fw) * fh + (strips > ZigZagStrips(fw) ? 0 : strips * s.LeafHeight);
    if (work > maxWork)
      return refuse("page-turn of " + std::to_string(TurnFrames.size()) + " frames would take more than " +
                    std::to_string(maxWork >> 20) + " Mpixels of drawing");
  }
  s.Empty = false;

  if (!s.FrameView) {
    s.FrameView = std::make_unique<TXif>(fw, fh, true); // painted every frame: no temporary
    s.BackgroundView = std::make_unique<TXif>(fw, fh, false);
    s.ScreenDc = GetDC(nullptr);
    s.BackgroundView->GrabFrom(s.ScreenDc, s.ScreenX, s.ScreenY);
  }
}

namespace {
// Both faces of the leaf column by column, for the curled frames.
void LayOutFaceColumns(const TXif &page, std::vector<uint32_t> &columns);
void ForgetLeaf(TTurnState &s);
} // namespace

// Surface columns map to frame-view columns as c -> c - anix + OriginX: the
// left page (at anix) lands on OriginX, the right page (at Half) beside it.
void CaptureOldPages(bool backward) {
  TTurnState &s = TurnState();
  if (s.Empty) return;
  const int32_t W = s.LeafWidth, H = s.LeafHeight;
  s.LeafBack = std::make_unique<TXif>(W, H, false);
  s.LeafFront = std::make_unique<TXif>(W, H, false);
  s.FrontColumns.clear();
  s.BackColumns.clear();
  s.LeafBack->FillAll(0);
  s.LeafFront->FillAll(0);
  s.FrameLaid = false;
  s.Surface->CopyBlockTo(*s.LeafFront, 0, 0, W, H, backward ? s.Anix : s.Half, s.Anitop);
  s.Surface->CopyBlockTo(*s.BackgroundView, s.OriginX, s.OriginY, W, H, s.Anix, s.Anitop);
}

void CaptureNewPages(bool backward) {
  TTurnState &s = TurnState();
  if (s.Empty) return;
  const int32_t W = s.LeafWidth, H = s.LeafHeight;
  s.FrameLaid = false;
  s.FrontColumns.clear();
  s.BackColumns.clear();
  if (!backward) {
    s.Surface->CopyBlockTo(*s.LeafBack, 0, 0, W, H, s.Anix, s.Anitop);
    // The whole new right page, from its first column, where it lies.
    s.Surface->CopyBlockTo(*s.BackgroundView, CheckedAdd(s.OriginX, CheckedSub(s.Half, s.Anix)), s.OriginY, W, H,
                           s.Half, s.Anitop);
  } else {
    s.Surface->CopyBlockTo(*s.BackgroundView, s.OriginX, s.OriginY, W, H, s.Anix, s.Anitop);
    s.Surface->CopyBlockTo(*s.LeafBack, 0, 0, W, H, s.Half, s.Anitop);
  }
  // Laid out here, before the first frame: the fresh memory's first touch
  // (page faults) and the layout would otherwise fall into the two frames
  // where each face first curls, at four to ten times a plain frame.
  LayOutFaceColumns(*s.LeafFront, s.FrontColumns);
  LayOutFaceColumns(*s.LeafBack, s.BackColumns);
  // The frame view laid whole here too, for the same reason; the screen
  // already shows all of it but the new page, which the first frame paints.
  if (s.FrameView && s.BackgroundView) {
    s.BackgroundView->CopyTo(*s.FrameView, 0, 0);
    ForgetLeaf(s);
    s.FrameLaid = true;
    s.PendingLeft = backward ? s.OriginX : CheckedAdd(s.OriginX, CheckedSub(s.Half, s.Anix));
    s.PendingTop = s.OriginY;
    s.PendingRight = CheckedAdd(s.PendingLeft, W);
    s.PendingBottom = CheckedAdd(s.OriginY, H);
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
  std::vector<uint32_t>().swap(s.FrontColumns);
  std::vector<uint32_t>().swap(s.BackColumns);
  s.BackgroundView.reset();
  s.FrameView.reset();
  s.Surface = nullptr;
  s.Empty = true;
  s.FrameLaid = false;
  s.LeafTop.clear();
  s.LeafBottom.clear();
}

int32_t LeafColumns(int32_t frame) {
  const TTurnState &s = TurnState();
  const tpoints &p = Frame(frame).Points;
  int32_t total = 0;
  for (size_t j = 0; j + 1 < p.size(); ++j)
    total = CheckedAdd(total, std::abs(CheckedSub(ColumnOf(p[j + 1].X, s.ScaleX), ColumnOf(p[j].X, s.ScaleX))));
  return total;
}

namespace {

// One frame-view rectangle, right and bottom exclusive.
struct TArea {
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = INT32_MIN, Bottom = INT32_MIN;
  bool Empty() const { return Left >= Right || Top >= Bottom; }
  void Add(int32_t l, int32_t t, int32_t r, int32_t b) {
    Left = std::min(Left, l), Top = std::min(Top, t), Right = std::max(Right, r), Bottom = std::max(Bottom, b);
  }
};

void ForgetLeaf(TTurnState &s) {
  const size_t width = static_cast<size_t>(s.FrameView->Width);
  s.LeafTop.assign(width, INT32_MAX);
  s.LeafBottom.assign(width, INT32_MIN);
}

// One strip of the leaf: column Source of Page, its row i on frame-view row
// Row + i for i = First .. Last (the part inside the frame view).
struct TStrip {
  int32_t Column = 0, Row = 0, First = 0, Last = 0, Source = 0;
  const TXif *Page = nullptr;
};

// Lays the background under the next frame: all of it after anything the
// leaf's bookkeeping does not know, otherwise only where the last leaf drew,
// in bands of neighbouring columns. What the next leaf writes whatever lies
// there (the rows of each column's first strip below its first row) is not
// laid. Returns the area laid.
TArea LayBackground(TTurnState &s, const std::vector<TStrip> &next) {
  TXif &frame = *s.FrameView;
  TArea laid;
  if (!s.FrameLaid || s.LeafTop.size() != static_cast<size_t>(frame.Width)) {
    s.BackgroundView->CopyTo(frame, 0, 0);
    ForgetLeaf(s);
    s.FrameLaid = true;
    laid.Add(0, 0, frame.Width, frame.Height);
    return laid;
  }
  const int32_t width = frame.Width;
  static std::vector<int32_t> keepTop, keepBottom;
  keepTop.assign(size_t(width), INT32_MIN);
  keepBottom.assign(size_t(width), INT32_MIN);
  for (const TStrip &t : next)
    if (keepTop[t.Column] == INT32_MIN) {
      keepTop[t.Column] = t.Row + std::max(t.First, 1);
      keepBottom[t.Column] = std::max(keepTop[t.Column], t.Row + t.Last + 1);
    }
  // The rows of column c to lay: above the kept ones, then below them.
  auto lay = [&](bool below) {
    auto part = [&](int32_t c, int32_t &top, int32_t &bottom) {
      top = s.LeafTop[c], bottom = s.LeafBottom[c];
      if (keepTop[c] < keepBottom[c]) {
        if (below) top = std::max(top, keepBottom[c]);
        else bottom = std::min(bottom, keepTop[c]);
      } else if (below) {
        bottom = top;
      }
      return top < bottom;
    };
    int32_t top = 0, bottom = 0, t = 0, b = 0;
    for (int32_t c = 0; c < width;) {
      if (!part(c, top, bottom)) {
        ++c;
        continue;
      }
      int32_t end = c + 1;
      // Columns of the same rows join any band; others join narrow bands, so a
      // curled edge costs a few rows more instead of a copy per column.
      while (end < width && part(end, t, b) && ((t == top && b == bottom) || end - c < 32)) {
        top = std::min(top, t);
        bottom = std::max(bottom, b);
        ++end;
      }
      s.BackgroundView->CopyBlockTo(frame, c, top, end - c, bottom - top, c, top);
      laid.Add(c, top, end, bottom);
      c = end;
    }
  };
  lay(false);
  lay(true);
  ForgetLeaf(s);
  return laid;
}

// Row i >= 1 of a strip: the average of source rows i - 1 and i.
void SoftenRow(uint32_t *to, const uint32_t *above, const uint32_t *here, int32_t count) {
  int32_t m = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x7F7F7F7F);
  for (; m + 4 <= count; m += 4) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + m));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(here + m));
    a = _mm_and_si128(_mm_srli_epi32(a, 1), mask);
    b = _mm_and_si128(_mm_srli_epi32(b, 1), mask);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to + m), _mm_add_epi32(a, b));
  }
#endif
  for (; m < count; ++m) to[m] = Half(above[m]) + Half(here[m]);
}

// How many strips from k on lie side by side on one row band (at most cap).
size_t BandLength(const std::vector<TStrip> &strips, size_t k, size_t cap) {
  size_t end = k + 1;
  int32_t direction = 0;
  while (end < strips.size() && end - k < cap) {
    const TStrip &a = strips[end - 1], &b = strips[end];
    const int32_t step = b.Column - a.Column;
    if (b.Row != a.Row || b.Page != a.Page || std::abs(step) != 1 || (direction != 0 && step != direction)) break;
    direction = step;
    ++end;
  }
  return end - k;
}

// Strips side by side on one row band: row by row, in one block where the
// source columns follow each other.
void DrawBand(TXif &view, const TStrip *strips, size_t count) {
  const bool leftward = count > 1 && strips[1].Column < strips[0].Column;
  const int32_t left = leftward ? strips[count - 1].Column : strips[0].Column;
  static std::vector<int32_t> sources;
  sources.resize(count);
  for (size_t m = 0; m < count; ++m) sources[m] = strips[leftward ? count - 1 - m : m].Source;
  bool block = true;
  for (size_t m = 1; m < count && block; ++m) block = sources[m] == sources[0] + int32_t(m);
  const TStrip &s = strips[0];
  const int32_t n = static_cast<int32_t>(count);
  for (int32_t i = s.First; i <= s.Last; ++i) {
    uint32_t *to = view.Row(s.Row + i) + left;
    const uint32_t *here = s.Page->Row(i);
    if (i == 0) {
      for (int32_t m = 0; m < n; ++m) to[m] = Half(to[m]) + Half(here[sources[m]]);
      continue;
    }
    const uint32_t *above = s.Page->Row(i - 1);
    if (block)
      SoftenRow(to, above + sources[0], here + sources[0], n);
    else
      for (int32_t m = 0; m < n; ++m) to[m] = Half(above[sources[m]]) + Half(here[sources[m]]);
  }
}

// A leaf face column by column: column t's rows one after another.
void LayOutFaceColumns(const TXif &page, std::vector<uint32_t> &columns) {
  const size_t width = static_cast<size_t>(page.Width), height = static_cast<size_t>(page.Height);
  if (columns.size() == width * height) return;
  columns.resize(width * height);
  // In blocks of 8 x 8, which keep both sides' lines in the cache; whole
  // 4 x 4 quarters turned in registers.
  uint32_t *out = columns.data();
  for (size_t i0 = 0; i0 < height; i0 += 8)
    for (size_t t0 = 0; t0 < width; t0 += 8) {
      const size_t i1 = std::min(i0 + 8, height), t1 = std::min(t0 + 8, width);
#if defined(__SSE2__)
      if (i1 - i0 == 8 && t1 - t0 == 8) {
        for (size_t i = i0; i < i1; i += 4)
          for (size_t t = t0; t < t1; t += 4) {
            auto load = [&](size_t r) {
              return _mm_loadu_si128(reinterpret_cast<const __m128i *>(page.Row(static_cast<int32_t>(r)) + t));
            };
            const __m128i r0 = load(i), r1 = load(i + 1), r2 = load(i + 2), r3 = load(i + 3);
            const __m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
            const __m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + t * height + i), _mm_unpacklo_epi64(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (t + 1) * height + i), _mm_unpackhi_epi64(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (t + 2) * height + i), _mm_unpacklo_epi64(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (t + 3) * height + i), _mm_unpackhi_epi64(c, d));
          }
        continue;
      }
#endif
      for (size_t i = i0; i < i1; ++i) {
        const uint32_t *row = page.Row(static_cast<int32_t>(i));
        for (size_t t = t0; t < t1; ++t) out[t * height + i] = row[t];
      }
    }
}

const uint32_t *FaceColumns(TTurnState &s, const TXif *page) {
  std::vector<uint32_t> &columns = page == s.LeafFront.get() ? s.FrontColumns : s.BackColumns;
  LayOutFaceColumns(*page, columns);
  return columns.data();
}

// Strips in neighbouring columns, each on its own rows (a curled edge), each
// column once. Frame column left + k shows, on row y, row i = y - Row of its
// strip's source column. Blocks of 4 x 4 frame pixels that lie wholly inside
// their strips (and below each strip's first row, which mixes with the
// frame) take four source runs from the faces laid out column by column,
// turned into four frame rows; the rest go pixel by pixel.
constexpr size_t ColumnsAtOnce = 32;
void DrawColumns(TTurnState &state, TXif &view, const TStrip *strips, size_t count) {
  struct TColumn {
    const uint32_t *Source = nullptr; // the strip's source column, row 0 first
    int32_t Row = 0, Top = 0, Bottom = -1; // frame rows Top .. Bottom
  } columns[ColumnsAtOnce];
  int32_t left = INT32_MAX;
  for (size_t m = 0; m < count; ++m) left = std::min(left, strips[m].Column);
  const TXif *page = nullptr;
  const uint32_t *faces = nullptr;
  for (size_t m = 0; m < count; ++m) {
    const TStrip &s = strips[m];
    if (s.Page != page) page = s.Page, faces = FaceColumns(state, page);
    TColumn &c = columns[s.Column - left];
    c.Source = faces + size_t(s.Source) * size_t(page->Height);
    c.Row = s.Row;
    c.Top = s.Row + s.First;
    c.Bottom = s.Row + s.Last;
  }
  const int32_t n = static_cast<int32_t>(count);
  auto pixel = [&](int32_t k, int32_t y) {
    const TColumn &c = columns[k];
    if (y < c.Top || y > c.Bottom) return;
    const int32_t i = y - c.Row;
    uint32_t &to = view.Row(y)[left + k];
    to = Half(i == 0 ? to : c.Source[i - 1]) + Half(c.Source[i]);
  };
  for (int32_t k0 = 0; k0 < n; k0 += 4) {
    const int32_t k1 = std::min(n, k0 + 4);
    int32_t from = INT32_MAX, to = INT32_MIN, inner = INT32_MIN, innerEnd = INT32_MAX;
    for (int32_t k = k0; k < k1; ++k) {
      const TColumn &c = columns[k];
      from = std::min(from, c.Top), to = std::max(to, c.Bottom);
      // Rows every column of the block draws from two source rows.
      inner = std::max(inner, std::max(c.Top, c.Row + 1)), innerEnd = std::min(innerEnd, c.Bottom);
    }
    if (from > to) continue;
#if defined(__SSE2__)
    if (k1 - k0 == 4) {
      int32_t y = from;
      for (; y < inner && y <= to; ++y)
        for (int32_t k = k0; k < k1; ++k) pixel(k, y);
      const __m128i mask = _mm_set1_epi32(0x7F7F7F7F);
      auto half = [&mask](const uint32_t *at) {
        return _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), 1), mask);
      };
      for (; y + 3 <= innerEnd; y += 4) {
        __m128i v[4];
        for (int32_t k = 0; k < 4; ++k) {
          const TColumn &c = columns[k0 + k];
          const uint32_t *at = c.Source + (y - c.Row);
          v[k] = _mm_add_epi32(half(at - 1), half(at)); // rows y .. y + 3 of column k
        }
        const __m128i a = _mm_unpacklo_epi32(v[0], v[1]), b = _mm_unpacklo_epi32(v[2], v[3]);
        const __m128i c = _mm_unpackhi_epi32(v[0], v[1]), d = _mm_unpackhi_epi32(v[2], v[3]);
        uint32_t *at = view.Row(y) + left + k0;
        const ptrdiff_t down = -static_cast<ptrdiff_t>(view.Width);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_unpacklo_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + down), _mm_unpackhi_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 2 * down), _mm_unpacklo_epi64(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 3 * down), _mm_unpackhi_epi64(c, d));
      }
      for (; y <= to; ++y)
        for (int32_t k = k0; k < k1; ++k) pixel(k, y);
      continue;
    }
#endif
    for (int32_t k = k0; k < k1; ++k)
      for (int32_t y = columns[k].Top; y <= columns[k].Bottom; ++y) pixel(k, y);
  }
}

} // namespace

namespace {

// The strips of DrawLeafColumn for a frame, in the order they are laid; those
// outside the frame view are left out. None when the frame draws nothing.
const std::vector<TStrip> &CollectStrips(TTurnState &s, int32_t frame, bool mirror) {
  static std::vector<TStrip> strips;
  strips.clear();
  const int32_t total = LeafColumns(frame);
  if (total == 0 || !s.FrameView || !s.LeafFront || !s.LeafBack) return strips;
  if (total > ZigZagStrips(s.FrameView->Width)) return strips;
  const tpoints &p = Frame(frame).Points;
  const int32_t W = s.LeafWidth;
  const double step = double(W) / total;
  // Mirrored strips reflect about the spine, frame-view column OriginX + W.
  const int32_t spineTwice = CheckedMul(CheckedAdd(s.OriginX, W), 2);
  const TXif &view = *s.FrameView;
  int32_t k = 0;
  for (size_t j = 0; j + 1 < p.size(); ++j) {
    const int32_t x0 = ColumnOf(p[j].X, s.ScaleX), x1 = ColumnOf(p[j + 1].X, s.ScaleX);
    const int32_t length = std::abs(CheckedSub(x1, x0));
    double y = CheckedSub(p[j].Y, RefOrigin) * s.ScaleY;
    const double ystep = length == 0 ? 0.0 : CheckedSub(p[j + 1].Y, p[j].Y) * s.ScaleY / length;
    const int32_t dir = p[j].X > p[j + 1].X ? -1 : 1;
    s.SourcePage = dir == 1 ? s.LeafFront.get() : s.LeafBack.get();
    const TXif *source = s.SourcePage;
    for (int32_t c = x0; c != x1; c += dir) {
      int32_t t = Trunc(k * step, "strip");
      if (mirror) t = W - 1 - t;
      if (dir == -1) t = W - 1 - t;
      int32_t column = CheckedAdd(s.OriginX, c);
      if (mirror) column = CheckedSub(spineTwice, column);
      const int32_t row = CheckedAdd(Trunc(y, "strip row"), s.OriginY);
      ++k;
      y += ystep;
      if (t < 0 || t >= source->Width)
        throw ERangeError("page-turn source column " + std::to_string(t) + " outside the page");
      // What falls outside the frame view is not written.
      const int64_t first = std::max<int64_t>(0, -int64_t(row));
      const int64_t last = std::min<int64_t>(source->Height - 1, int64_t(view.Height) - 1 - row);
      if (column < 0 || column >= view.Width || first > last) continue;
      strips.push_back(TStrip{column, row, static_cast<int32_t>(first), static_cast<int32_t>(last), t, source});
    }
  }
  return strips;
}

// Records the rows each column's strips cover, for the next frame's background.
void NoteLeaf(TTurnState &s, const std::vector<TStrip> &strips) {
  if (s.LeafTop.size() != static_cast<size_t>(s.FrameView->Width)) {
    ForgetLeaf(s);
    s.FrameLaid = false;
  }
  for (const TStrip &t : strips) {
    s.LeafTop[t.Column] = std::min(s.LeafTop[t.Column], t.Row + t.First);
    s.LeafBottom[t.Column] = std::max(s.LeafBottom[t.Column], t.Row + t.Last + 1);
  }
}

// The strips a group of neighbouring columns at a time and row by row within
// it, which keeps to the cache: the frame is the same as strip after strip.
void DrawStrips(TTurnState &s, TXif &view, const std::vector<TStrip> &strips) {
  // Each pixel must receive the strips over it in their order (row 0 of a
  // strip mixes with what lies there, maybe an earlier strip of the same
  // column). Every group below holds each column once, and the groups go in
  // the strips' order.
  constexpr size_t LongBand = 16;
  for (size_t at = 0; at < strips.size();) {
    const size_t band = BandLength(strips, at, strips.size());
    if (band >= LongBand) {
      DrawBand(view, &strips[at], band);
      at += band;
      continue;
    }
    size_t end = at + 1;
    int32_t direction = 0;
    while (end < strips.size() && end - at < ColumnsAtOnce) {
      const int32_t stepTo = strips[end].Column - strips[end - 1].Column;
      if (std::abs(stepTo) != 1 || (direction != 0 && stepTo != direction)) break;
      if (BandLength(strips, end, LongBand) >= LongBand) break;
      direction = stepTo;
      ++end;
    }
    DrawColumns(s, view, &strips[at], end - at);
    at = end;
  }
}

} // namespace

void DrawTurnFrame(int32_t frame, bool mirror) {
  TTurnState &s = TurnState();
  if (s.Empty || !s.FrameView) return;
  TArea changed;
  try {
    // The strips first: the background is laid only where they will not
    // cover it whatever lies there.
    const std::vector<TStrip> &strips = CollectStrips(s, frame, mirror);
    changed = LayBackground(s, strips);
    NoteLeaf(s, strips);
    DrawStrips(s, *s.FrameView, strips);
  } catch (...) {
    s.FrameLaid = false;
    throw;
  }
  const int32_t width = s.FrameView->Width;
  for (int32_t c = 0; c < width; ++c)
    if (s.LeafTop[c] < s.LeafBottom[c]) changed.Add(c, s.LeafTop[c], c + 1, s.LeafBottom[c]);
  if (s.PendingLeft < s.PendingRight && s.PendingTop < s.PendingBottom) {
    changed.Add(std::max(0, s.PendingLeft), std::max(0, s.PendingTop), std::min(width, s.PendingRight),
                std::min(s.FrameView->Height, s.PendingBottom));
    s.PendingLeft = s.PendingRight = 0;
  }
  if (!s.ScreenDc || changed.Empty()) return;
  // The screen already shows the rest of the frame.
  const int32_t w = changed.Right - changed.Left, h = changed.Bottom - changed.Top;
  if (w == width && h == s.FrameView->Height)
    s.FrameView->PaintTo(s.ScreenDc, s.ScreenX, s.ScreenY);
  else
    BitBlt(s.ScreenDc, s.ScreenX + changed.Left, s.ScreenY + changed.Top, w, h, s.FrameView->Dc, changed.Left,
           changed.Top, SRCCOPY);
}

void DrawLeaf(int32_t frame, bool mirror) {
  TTurnState &s = TurnState();
  const std::vector<TStrip> &strips = CollectStrips(s, frame, mirror);
  if (strips.empty()) return;
  NoteLeaf(s, strips);
  DrawStrips(s, *s.FrameView, strips);
}

void DrawLeafColumn(int32_t column, int32_t row, int32_t sourceColumn) {
  TTurnState &s = TurnState();
  const TXif *source = s.SourcePage;
  TXif *frame = s.FrameView.get();
  if (!source || !frame) return;
  s.FrameLaid = false; // a write the leaf's bookkeeping does not see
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
