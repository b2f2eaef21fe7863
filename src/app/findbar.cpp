#include "app/findbar.h"

#include "app/StdWin.h"
#include "base/codepages.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"
#include "platform/win32.h"

#include <algorithm>

namespace {

// A slice of the search ends after this long or this many pages, whichever
// comes first, so that no message waits long for it.
constexpr uint32_t SliceMs = 20;
constexpr int32_t SlicePages = 100;
constexpr uint32_t NoteMs = 2000;
// Marks drawn on one page at most (a one-letter query marks every letter).
constexpr size_t MaxMarks = 5000;

std::string Replace(std::string text, const std::string &what, const std::string &with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// A text in the book's code page, '?' for characters it lacks.
std::string InCodePage(int codepage, const std::u32string &text) {
  std::string out;
  for (char32_t c : text) {
    const int byte = CodePageByteOf(codepage, c);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

} // namespace

RECT TFindBar::FieldRect() const {
  const int32_t w = Host.WindowWidth();
  // Between the logo button and the window buttons, in the top margin.
  int32_t width = std::min<int32_t>(280, w - 2 * 116);
  if (width < 140) width = std::max<int32_t>(40, w - 24);
  const int32_t height = 22;
  const int32_t left = (w - width) / 2;
  const int32_t top = std::max<int32_t>(1, (Host.Book->Header.TopMargin - height) / 2);
  return {left, top, left + width, top + height};
}

bool TFindBar::Key(uint32_t vk, bool shift, bool ctrl) {
  if (ctrl && vk == 'F') {
    Open = true;
    ReplaceOnType = !Typed.empty();
    Host.Repaint();
    return true;
  }
  if (vk == VK_F3) {
    const bool wasOpen = Open;
    Open = true;
    if (!Typed.empty() && wasOpen) Next(shift);
    else if (!Typed.empty()) {
      if (!Running) Restart();
      Next(shift);
    }
    Host.Repaint();
    return true;
  }
  if (!Open) return false;
  switch (vk) {
  case VK_ESCAPE: Close(); return true;
  case VK_RETURN: Next(shift); return true;
  case VK_BACK:
    if (ReplaceOnType) Typed.clear();
    else if (!Typed.empty()) Typed.pop_back();
    ReplaceOnType = false;
    Restart();
    return true;
  default: break;
  }
  // The keys that type: their characters come as WM_CHAR; the reader's own
  // meaning of them (Space, V) waits until the field is closed.
  if (ctrl) return false;
  return vk == VK_SPACE || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= 0x60 && vk <= 0x6F) ||
         (vk >= 0xBA && vk <= 0xE2);
}

bool TFindBar::Char(uint8_t code) {
  if (!Open) return false;
  if (code < 0x20 || code == 0x7F) return true; // Enter, Esc, Backspace come as keys
  const char32_t c = CodePageChar(static_cast<int>(GetACP()), code);
  if (ReplaceOnType) Typed.clear();
  ReplaceOnType = false;
  // A query longer than any sensible search is cut (the search stays bounded anyway).
  if (Typed.size() < 1000) Typed.push_back(c);
  Restart();
  return true;
}

void TFindBar::SetQuery(const std::u32string &query) {
  Open = true;
  Typed = query.substr(0, 10000);
  ReplaceOnType = false;
  Restart();
}

void TFindBar::Close() {
  Open = false;
  ReplaceOnType = false;
  NoteText.clear();
  Host.Repaint();
}

void TFindBar::Restart() {
  Hit = SIZE_MAX;
  NoteText.clear();
  StartPage = Host.Book->Current;
  Running.reset();
  if (!FoldQuery(Typed).empty()) {
    Running = std::make_unique<TBookSearch>(*Host.Book, Typed, StartPage);
    Host.Ticking(true);
    SearchSlice(); // the first hits show at once
  }
  Host.Repaint();
}

void TFindBar::SearchSlice() {
  if (!Running || Running->Done()) return;
  const uint32_t start = GetTickCount();
  for (int32_t n = 0; n < SlicePages && !Running->Done(); n++) {
    Running->Step(1);
    if (GetTickCount() - start >= SliceMs) break;
  }
  // As one types, the first hit from the view the search started at is gone to.
  if (Hit == SIZE_MAX && Running->HitCount() > 0) {
    const size_t k = Running->HitFrom(StartPage, 0);
    if (k < Running->HitCount()) GoToHit(k);
    else if (Running->Done()) {
      Note("FindWrappedStart", "from the start");
      GoToHit(0);
    }
  }
}

void TFindBar::Tick() {
  const bool searching = Running && !Running->Done();
  if (searching) {
    SearchSlice();
    Host.Repaint(); // the count grows
  }
  if (!NoteText.empty() && GetTickCount() - NoteUntil < 0x80000000u) {
    NoteText.clear();
    Host.Repaint();
  }
  if (!(Running && !Running->Done()) && NoteText.empty()) Host.Ticking(false);
}

void TFindBar::Note(const char *name, const char *fallback) {
  NoteText = Translate(name);
  if (NoteText.empty()) NoteText = fallback;
  NoteUntil = GetTickCount() + NoteMs;
  Host.Ticking(true);
}

void TFindBar::GoToHit(size_t k) {
  Hit = k;
  const TBookHit &h = Running->HitAt(k);
  TBook &book = *Host.Book;
  const int32_t view = book.SpreadStart(h.Page);
  if (view != book.Current) Host.Show(h.Page);
  Host.Repaint();
}

void TFindBar::Next(bool backward) {
  if (!Running) return;
  const size_t n = Running->HitCount();
  if (n == 0) {
    Host.Repaint();
    return;
  }
  if (Hit == SIZE_MAX) {
    const size_t k = Running->HitFrom(Host.Book->Current, 0);
    if (!backward && k < n) return GoToHit(k);
    if (backward && k > 0) return GoToHit(k - 1);
    if (!Running->Done()) return;
    Note(backward ? "FindWrappedEnd" : "FindWrappedStart", backward ? "from the end" : "from the start");
    return GoToHit(backward ? n - 1 : 0);
  }
  if (!backward) {
    if (Hit + 1 < n) return GoToHit(Hit + 1);
    if (!Running->Done()) return; // more may come
    Note("FindWrappedStart", "from the start");
    return GoToHit(0);
  }
  if (Hit > 0) return GoToHit(Hit - 1);
  if (!Running->Done()) return;
  Note("FindWrappedEnd", "from the end");
  GoToHit(n - 1);
}

std::string TFindBar::StatusText() const {
  if (!NoteText.empty()) return NoteText;
  if (!Running) return "";
  // Pages the search could not read are said, after what it found.
  if (Running->Done() && Running->Damaged > 0) {
    std::string damaged = Translate("FindDamaged");
    if (damaged.empty()) damaged = "%1 pages unreadable";
    return Found() + ", " + Replace(damaged, "%1", std::to_string(Running->Damaged));
  }
  return Found();
}

std::string TFindBar::Found() const {
  const size_t n = Running->HitCount();
  if (n == 0) {
    if (!Running->Done()) return "\x85"; // the ellipsis of every Windows code page
    std::string none = Translate("FindNone");
    return none.empty() ? "not found" : none;
  }
  std::string count = Translate("FindCount");
  if (count.empty()) count = "%1 of %2";
  const std::string at = Hit == SIZE_MAX ? "?" : std::to_string(Hit + 1);
  std::string total = std::to_string(n);
  if (Running->Truncated) total += "+";
  if (!Running->Done()) total += "\x85";
  return Replace(Replace(count, "%1", at), "%2", total);
}

void TFindBar::DrawOnFrame(TXif &frame) {
  const double scale = Host.Scale();
  TSurface *surface = Host.Surface();
  if (!Open || !surface) return;
  // The marks, the hit gone to stronger than the others.
  if (Running && Running->HitCount() > 0) {
    for (const TViewPage &page : View.Pages(*Host.Book, *surface, Host.WindowWidth())) {
      const uint32_t size = static_cast<uint32_t>(page.Text.Text.size());
      size_t k = Running->HitFrom(page.Page, 0);
      // A hit that runs on from the page before.
      if (k > 0 && k <= Running->HitCount() && Running->HitAt(k - 1).EndPage == page.Page &&
          Running->HitAt(k - 1).Page != page.Page)
        MarkText(frame, scale, page, 0, Running->HitAt(k - 1).End, k - 1 == Hit ? MarkCurrent : MarkHit);
      for (size_t marks = 0; k < Running->HitCount() && Running->HitAt(k).Page == page.Page && marks < MaxMarks;
           k++, marks++) {
        const TBookHit &h = Running->HitAt(k);
        MarkText(frame, scale, page, h.Start, h.EndPage == page.Page ? h.End : size, k == Hit ? MarkCurrent : MarkHit);
      }
    }
  }
  // The field: the message window's white, its frame colour and its font.
  const RECT r = FieldRect();
  const int32_t left = ScaledLength(r.left, scale), top = ScaledLength(r.top, scale);
  const int32_t width = std::max(1, ScaledLength(r.right, scale) - left);
  const int32_t height = std::max(1, ScaledLength(r.bottom, scale) - top);
  TXif field(width, height, true);
  const uint32_t frameColour = MessageSurface().PixelAt(12, 12);
  const int32_t line = std::max(1, ScaledLength(1, scale));
  field.FillBox(0, 0, width - 1, height - 1, frameColour);
  field.FillBox(line, line, width - 1 - line, height - 1 - line, 0x00FFFFFF);
  HGDIOBJ saved = nullptr;
  SelectUiFont(field.Dc, saved, "Arial", 10, scale);
  SetBkMode(field.Dc, TRANSPARENT);
  const int codepage = TextRulesOf(Host.Book->Entries).CodePage;
  const std::string status = StatusText();
  SIZE se{0, 0};
  GetTextExtentPoint32A(field.Dc, status.data(), static_cast<int>(status.size()), &se);
  const int32_t pad = ScaledLength(5, scale);
  const int32_t statusLeft = width - pad - se.cx;
  std::string query = InCodePage(codepage, Typed);
  SIZE qe{0, 0};
  GetTextExtentPoint32A(field.Dc, "Ag", 2, &qe);
  const int32_t textTop = (height - qe.cy) / 2;
  // A query wider than its room shows its end.
  const int32_t room = statusLeft - 2 * pad;
  while (!query.empty()) {
    GetTextExtentPoint32A(field.Dc, query.data(), static_cast<int>(query.size()), &qe);
    if (qe.cx <= room) break;
    query.erase(0, 1);
  }
  if (query.empty()) qe.cx = 0;
  if (ReplaceOnType && !query.empty()) field.FillBox(pad - 1, textTop, pad + qe.cx, height - 1 - textTop, MarkSelection);
  SetTextColor(field.Dc, 0);
  TextOutA(field.Dc, pad, textTop, query.data(), static_cast<int>(query.size()));
  // The caret after the query.
  field.FillBox(pad + qe.cx + 1, textTop, pad + qe.cx + line, height - 1 - textTop, 0);
  const bool none = Running && Running->Done() && Running->HitCount() == 0 && NoteText.empty();
  SetTextColor(field.Dc, none ? 0x002020C0 : 0x00606060); // red when nothing was found
  TextOutA(field.Dc, statusLeft, textTop, status.data(), static_cast<int>(status.size()));
  SelectUiFont(field.Dc, saved, "", 0);
  field.CopyTo(frame, left, top);
}
