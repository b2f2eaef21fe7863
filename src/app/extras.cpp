// The extras' input and panels. Every key here is looked at only when the
// book switches its feature on; the plain reader's keys stay in ReaderClass.
#include "app/extras.h"

#include "app/StdWin.h"
#include "app/bookmarks.h"
#include "app/regstuff.h"
#include "bookdata/localetexts.h"
#include "base/codepages.h"
#include "bookdata/booktext.h"

#include <algorithm>

std::string ExtraText(const char *name, const char *english) {
  std::string t = Translate(name, "extras");
  return t.empty() ? english : t;
}

TReaderExtras::TReaderExtras(TExtrasHost &host) : Host(host), Book(host.ExtrasBook()) {
  Features = ReaderFeaturesOf(Book.Entries);
  if (Has(TFeature::Contents)) Outline = OutlineOf(Book.Entries);
  if (Has(TFeature::Bookmarks)) Marks = ParseBookmarks(ReadSetting(Host.ExtrasBookKey(), BookmarksSetting), Book.PageCount());
}

TPanelLayout TReaderExtras::Layout() const {
  return LayoutPanel(Content, Host.ExtrasViewWidth(), Book.Header.ViewHeight);
}

void TReaderExtras::Refresh() { Host.ExtrasRedraw(); }

// ---------------------------------------------------------------- panels

void TReaderExtras::OpenPanel(TPanelKind kind) {
  TBook &book = Book;
  Content = TPanelContent();
  Panel = kind;
  const std::string esc = ExtraText("KeyEscClose", "Esc: close");
  switch (kind) {
  case TPanelKind::None: break;
  case TPanelKind::GoToPage:
    Content.Title = ExtraText("GoToPage", "Go to page");
    Content.HasField = true;
    Content.Note = ExtraText("PagesFrom", "Pages") + " 0 - " + std::to_string(std::max(book.PageCount() - 1, 0));
    Content.Footer = ExtraText("KeyEnterGo", "Enter: go") + "    " + esc;
    break;
  case TPanelKind::Contents: {
    Content.Title = ExtraText("Contents", "Contents");
    const int32_t last = book.IsSpreadPage(book.Current) ? book.Current + 1 : book.Current;
    const int32_t here = OutlineEntryAt(Outline, last);
    for (size_t i = 0; i < Outline.size(); ++i)
      Content.Rows.push_back(
          {Outline[i].Level, Outline[i].Title, std::to_string(Outline[i].Page), static_cast<int32_t>(i) == here});
    Content.Selected = std::max(here, 0);
    Content.Footer = ExtraText("KeyEnterGo", "Enter: go") + "    " + esc;
    break;
  }
  case TPanelKind::Bookmarks: FillBookmarks(); break;
  case TPanelKind::Help: {
    Content.Title = ExtraText("KeyList", "Keys");
    Content.Selectable = false;
    auto row = [&](const char *name, const char *keys, const char *what) {
      Content.Rows.push_back({1, keys, ExtraText(name, what), false});
    };
    const bool keys = Has(TFeature::Keys);
    row("HelpNext", keys ? "Page Down, Right, Down, Enter, Space" : "Down, Enter, Space", "Next page");
    row("HelpPrevious", keys ? "Page Up, Left, Up" : "Up", "Previous page");
    row("HelpFirstLast", keys ? "Home, End, Ctrl+Home, Ctrl+End" : "Home, End", "First, last page");
    row("HelpBack", "Backspace", "Back (after a link)");
    if (Has(TFeature::GoToPage)) row("HelpGoTo", "Ctrl+G, 0-9", "Go to page");
    if (Has(TFeature::Contents) && !Outline.empty()) row("HelpContents", "T", "Contents");
    if (Has(TFeature::Bookmarks)) {
      row("HelpMark", "Ctrl+D", "Mark or unmark this view");
      row("HelpMarks", "B", "Bookmarks");
    }
    if (Has(TFeature::FullScreen)) row("HelpFullScreen", "F11", "Full screen");
    if (keys && book.Header.PrintButton != 0) row("HelpPrint", "Ctrl+P", "Print");
    if (keys && book.Header.HideInformation != 1) row("HelpAbout", "I", "About the book");
    row("HelpMinimise", "Esc", "Minimise");
    row("HelpClose", "F4", "Close");
    row("HelpKeys", "F1, ?", "This list");
    Content.Footer = esc;
    break;
  }
  }
  ScrollToSelection(Content, Layout());
  Refresh();
}

void TReaderExtras::FillBookmarks() {
  TBook &book = Book;
  const int32_t keep = Content.Selected;
  Content.Title = ExtraText("Bookmarks", "Bookmarks");
  Content.Rows.clear();
  for (int32_t page : Marks)
    Content.Rows.push_back({1, FirstWords(page), std::to_string(page), page == book.Current});
  Content.Selected = keep;
  if (Content.Selected < 0) {
    Content.Selected = 0;
    for (size_t i = 0; i < Marks.size(); ++i)
      if (Marks[i] <= book.Current) Content.Selected = static_cast<int32_t>(i);
  }
  Content.Note = Marks.empty() ? ExtraText("NoBookmarks", "No bookmarks yet: Ctrl+D marks the view shown.")
                 : Marks.size() >= MaxBookmarks ? ExtraText("BookmarksFull", "The list is full: delete a mark first.")
                                                : "";
  Content.Footer =
      ExtraText("KeyEnterGo", "Enter: go") + "    " + ExtraText("KeyDelete", "Del: delete") + "    " +
      ExtraText("KeyEscClose", "Esc: close");
}

void TReaderExtras::ClosePanel() {
  if (Panel == TPanelKind::None) return;
  Panel = TPanelKind::None;
  Content = TPanelContent();
  Refresh();
}

void TReaderExtras::JumpTo(int32_t page) {
  TBook &book = Book;
  if (page < 0 || page >= book.PageCount()) return;
  const int32_t target = book.SpreadStart(page);
  if (target == book.Current) return;
  Host.ExtrasPushHistory(book.Current);
  book.GoTo(target);
}

void TReaderExtras::Choose() {
  TBook &book = Book;
  if (Panel == TPanelKind::GoToPage) {
    const std::string &f = Content.Field;
    if (f.empty()) return;
    const long long page = f.size() > 9 ? -1 : std::stoll(f);
    if (page < 0 || page >= book.PageCount()) {
      Content.Note = ExtraText("NoSuchPage", "There is no page") + " " + f + ": " +
                     ExtraText("PagesFrom", "Pages") + " 0 - " + std::to_string(std::max(book.PageCount() - 1, 0));
      Refresh();
      return;
    }
    ClosePanel();
    JumpTo(static_cast<int32_t>(page));
    return;
  }
  if (!Content.Selectable || Content.Selected < 0 || Content.Selected >= static_cast<int32_t>(Content.Rows.size()))
    return;
  int32_t page = -1;
  if (Panel == TPanelKind::Contents) page = Outline[Content.Selected].Page;
  if (Panel == TPanelKind::Bookmarks) page = Marks[Content.Selected];
  ClosePanel();
  JumpTo(page);
}

void TReaderExtras::DeleteChosen() {
  if (Panel != TPanelKind::Bookmarks || Content.Selected < 0 || Content.Selected >= static_cast<int32_t>(Marks.size()))
    return;
  Marks.erase(Marks.begin() + Content.Selected);
  SaveMarks();
  FillBookmarks();
  ScrollToSelection(Content, Layout());
  Refresh();
}

// ---------------------------------------------------------------- bookmarks

bool TReaderExtras::IsMarked() const {
  return std::binary_search(Marks.begin(), Marks.end(), Book.Current);
}

void TReaderExtras::ToggleMark() {
  if (Book.PageCount() <= 0) return;
  const bool was = IsMarked();
  ToggleBookmark(Marks, Book.Current);
  if (was == IsMarked()) return; // the list is full
  SaveMarks();
  Refresh();
}

void TReaderExtras::SaveMarks() {
  // Written at once: a mark survives a reader that ends without its close.
  WriteSetting(Host.ExtrasBookKey(), BookmarksSetting, FormatBookmarks(Marks));
}

std::string TReaderExtras::FirstWords(int32_t page, size_t most) {
  TBook &book = Book;
  if (page < 0 || page >= book.PageCount()) return "";
  const TTextRules rules = TextRulesOf(book.Entries);
  std::u32string text;
  try {
    text = BookPageText(book, page, rules).Text;
  } catch (const std::exception &) {
    return ""; // a page that does not read shows no words; the mark still goes there
  }
  // Back into the book's code page, which the panel draws in; white space
  // and paragraph breaks as one space.
  std::string out;
  for (char32_t u : text) {
    if (out.size() >= most + 16) break;
    if (u == U'\n' || u == U'\r' || u == U'\t' || u == U' ') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
      continue;
    }
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    for (int b = 0x80; b < 0x100; ++b)
      if (CodePageChar(rules.CodePage, static_cast<uint8_t>(b)) == u) {
        out.push_back(static_cast<char>(b));
        break;
      }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.size() > most) {
    out.resize(most);
    const size_t space = out.rfind(' ');
    if (space != std::string::npos && space > most / 2) out.resize(space);
    out += "...";
  }
  return out;
}

// ---------------------------------------------------------------- input

bool TReaderExtras::PanelKey(uint32_t vk, uint8_t modifiers) {
  if (vk == VK_ESCAPE || (Panel == TPanelKind::Help && (vk == VK_F1 || vk == VK_RETURN))) {
    ClosePanel();
    return true;
  }
  if (Panel == TPanelKind::GoToPage) {
    int digit = -1;
    if (vk >= '0' && vk <= '9') digit = static_cast<int>(vk - '0');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) digit = static_cast<int>(vk - VK_NUMPAD0);
    if (digit >= 0 && Content.Field.size() < 6) {
      Content.Field.push_back(static_cast<char>('0' + digit));
      Refresh();
    } else if (vk == VK_BACK && !Content.Field.empty()) {
      Content.Field.pop_back();
      Refresh();
    } else if (vk == VK_RETURN) {
      Choose();
    }
    return true;
  }
  const TPanelLayout l = Layout();
  const int32_t page = std::max(l.VisibleRows - 1, 1);
  const int32_t before = Content.Selectable ? Content.Selected : Content.FirstShown;
  int32_t to = before;
  switch (vk) {
  case VK_UP: to = before - 1; break;
  case VK_DOWN: to = before + 1; break;
  case VK_PRIOR: to = before - page; break;
  case VK_NEXT: to = before + page; break;
  case VK_HOME: to = 0; break;
  case VK_END: to = static_cast<int32_t>(Content.Rows.size()) - 1; break;
  case VK_RETURN: Choose(); return true;
  case VK_DELETE: DeleteChosen(); return true;
  case 'D':
    if ((modifiers & ModCtrl) && Panel == TPanelKind::Bookmarks) DeleteChosen();
    return true;
  default: return true;
  }
  if (Content.Selectable) Content.Selected = to;
  else Content.FirstShown = to;
  ScrollToSelection(Content, l);
  Refresh();
  return true;
}

bool TReaderExtras::Key(uint32_t vk, uint8_t modifiers) {
  if (!Features.Any()) return false;
  if (PanelOpen()) return PanelKey(vk, modifiers);
  const bool ctrl = (modifiers & ModCtrl) != 0;
  TBook &book = Book;
  if (Has(TFeature::GoToPage)) {
    if (ctrl && vk == 'G') {
      OpenPanel(TPanelKind::GoToPage);
      return true;
    }
    const bool digit = (vk >= '0' && vk <= '9') || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9);
    if (digit && !ctrl) {
      OpenPanel(TPanelKind::GoToPage);
      return PanelKey(vk, modifiers);
    }
  }
  if (Has(TFeature::Contents) && vk == 'T' && !ctrl && !Outline.empty()) {
    OpenPanel(TPanelKind::Contents);
    return true;
  }
  if (Has(TFeature::Bookmarks)) {
    if (ctrl && vk == 'D') {
      ToggleMark();
      return true;
    }
    if (!ctrl && vk == 'B') {
      OpenPanel(TPanelKind::Bookmarks);
      return true;
    }
  }
  if (Has(TFeature::FullScreen)) {
    if (vk == VK_F11 || (vk == VK_ESCAPE && Host.ExtrasFullScreen())) {
      Host.ExtrasToggleFullScreen();
      return true;
    }
  }
  if (Has(TFeature::Help) && vk == VK_F1) {
    OpenPanel(TPanelKind::Help);
    return true;
  }
  if (Has(TFeature::Keys)) {
    switch (vk) {
    case VK_NEXT:
    case VK_RIGHT: book.Next(); return true;
    case VK_PRIOR:
    case VK_LEFT: book.Previous(); return true;
    case 'P':
      if (!ctrl) return false;
      // The print button's path; a book without the button prints nothing.
      if (book.Header.PrintButton != 0) Host.ExtrasPrint();
      return true;
    case 'I':
      if (ctrl) return false;
      Host.ExtrasAbout();
      return true;
    default: break;
    }
  }
  return false;
}

bool TReaderExtras::Char(uint8_t code) {
  if (Has(TFeature::Help) && code == '?' && !PanelOpen()) {
    OpenPanel(TPanelKind::Help);
    return true;
  }
  return false;
}

bool TReaderExtras::MouseButton(bool down, int button, int x, int y) {
  if (!PanelOpen()) return false;
  const TPanelLayout l = Layout();
  if (button == 3) {
    if (down) PanelKey(VK_DOWN, 0);
    else PanelKey(VK_UP, 0);
    return true;
  }
  if (!InsidePanel(l, x, y)) {
    // A press beside the panel closes it and does nothing else.
    if (down) ClosePanel();
    return true;
  }
  const int32_t row = PanelRowAt(Content, l, x, y);
  if (row < 0 || !Content.Selectable) return true;
  if (down) {
    Content.Selected = row;
    Refresh();
  } else if (row == Content.Selected) {
    Choose();
  }
  return true;
}

bool TReaderExtras::MouseMove(int, int) { return PanelOpen(); }


// ---------------------------------------------------------------- drawing

void TReaderExtras::DrawOver(TXif &frame, double scale) {
  if (!Features.Any()) return;
  if (Has(TFeature::Bookmarks) && IsMarked()) {
    // A ribbon hanging from the top edge, left of the window buttons, with a
    // notch cut into its end.
    auto at = [scale](int32_t v) { return ScaledLength(v, scale); };
    const int32_t x0 = at(Host.ExtrasViewWidth() - 140), w = at(14), h = at(30), notch = at(6);
    constexpr uint32_t Ribbon = 0x00C0282C, Edge = 0x00801418;
    for (int32_t y = 0; y < h && y < frame.Height; ++y) {
      const int32_t cut = y < h - notch ? 0 : (y - (h - notch)) * (w / 2) / std::max(notch, 1);
      for (int32_t x = 0; x < w; ++x) {
        const int32_t fx = x0 + x;
        if (fx < 0 || fx >= frame.Width) continue;
        if (y >= h - notch && x >= w / 2 - cut && x < w / 2 + cut) continue;
        const bool edge = x == 0 || x == w - 1;
        frame.PutPixel(fx, y, edge ? Edge : Ribbon);
      }
    }
  }
  if (PanelOpen()) DrawPanel(frame, scale, Content, Layout());
}
