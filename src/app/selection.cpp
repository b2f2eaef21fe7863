/*
 * Turns Shift+drag into two text places, and those into marks on the frame and text for the
 * clipboard. Press sets Anchor, Move shifts Focus while Dragging holds, and Release ends the drag;
 * CopiedText and DrawOnFrame then put the two in order and cut each shown page to the range
 * between them. Both places index the page texts that View keeps, so ViewChanged drops the
 * selection together with them.
 */
#include "app/selection.h"

#include "base/codepages.h"

#include <algorithm>
#include <cstring>

bool TSelection::Press(int32_t x, int32_t y, bool shift) {
  TSurface *surface = Host.Surface();
  if (!shift || !surface) {
    if (Has) {
      Has = false;
      Host.Repaint();
    }
    return false;
  }
  const TTextPlace at = View.PlaceAt(*Host.Book, *surface, Host.WindowWidth(), x, y);
  if (at.Page < 0) return false;
  // Shift on a selection that stands extends it; otherwise a new one starts.
  if (!Has) Anchor = at;
  Focus = at;
  // After a Shift+press without a drag Anchor equals Focus, so HasSelection is false although Has
  // is set; the next Shift+press extends from that place.
  Has = true;
  Dragging = true;
  // With the mouse captured, moves and the release still reach the window when the pointer leaves
  // it.
  SetCapture(Host.Window);
  Host.Repaint();
  return true;
}

bool TSelection::Move(int32_t x, int32_t y) {
  if (!Dragging) return false;
  TSurface *surface = Host.Surface();
  if (!surface) return true;
  const TTextPlace at = View.PlaceAt(*Host.Book, *surface, Host.WindowWidth(), x, y);
  if (at.Page >= 0 && !(at == Focus)) {
    Focus = at;
    Host.Repaint();
  }
  return true;
}

bool TSelection::Release(int32_t x, int32_t y) {
  if (!Dragging) return false;
  // Must come before Dragging is cleared, since Move ignores points when no drag is on.
  Move(x, y);
  Dragging = false;
  ReleaseCapture();
  return true;
}

void TSelection::ViewChanged() {
  View.Forget();
  Has = Dragging = false;
}

bool TSelection::Key(uint32_t vk, bool ctrl) {
  if (!ctrl || (vk != 'C' && vk != VK_INSERT)) return false;
  CopyTextToClipboard(Host.Window, CopiedText().Text);
  return true;
}

TPageText TSelection::CopiedText() {
  TSurface *surface = Host.Surface();
  TPageText out;
  if (!surface) return out;
  const std::vector<TViewPage> &pages = View.Pages(*Host.Book, *surface, Host.WindowWidth());
  if (!HasSelection()) {
    for (const TViewPage &p : pages) JoinPageText(out, p.Text);
    return out;
  }
  // A drag may run backwards: Anchor {5, 40} and Focus {4, 10} give page 4 from character 10 to
  // its end, then page 5 up to but not including 40.
  const TTextPlace from = std::min(Anchor, Focus), to = std::max(Anchor, Focus);
  for (const TViewPage &p : pages) {
    if (p.Page < from.Page || p.Page > to.Page) continue;
    const size_t size = p.Text.Text.size();
    const size_t a = p.Page == from.Page ? std::min<size_t>(from.Char, size) : 0;
    const size_t b = p.Page == to.Page ? std::min<size_t>(to.Char, size) : size;
    if (b <= a) continue;
    TPageText part;
    part.Text = p.Text.Text.substr(a, b - a);
    // Source holds one entry per character, so it is cut to the same range as the text.
    part.Source.assign(p.Text.Source.begin() + static_cast<ptrdiff_t>(a), p.Text.Source.begin() + static_cast<ptrdiff_t>(b));
    if (b == size) part.RunsOn = p.Text.RunsOn, part.EndsHyphen = p.Text.EndsHyphen;
    JoinPageText(out, part);
  }
  // An added hyphen at the selection's end stays as it is shown.
  return out;
}

void TSelection::DrawOnFrame(TXif &frame) {
  TSurface *surface = Host.Surface();
  if (!HasSelection() || !surface) return;
  const TTextPlace from = std::min(Anchor, Focus), to = std::max(Anchor, Focus);
  for (const TViewPage &p : View.Pages(*Host.Book, *surface, Host.WindowWidth())) {
    if (p.Page < from.Page || p.Page > to.Page) continue;
    const uint32_t size = static_cast<uint32_t>(p.Text.Text.size());
    MarkText(frame, Host.Scale(), p, p.Page == from.Page ? from.Char : 0, p.Page == to.Page ? to.Char : size,
             MarkSelection);
  }
}

namespace {

// The caller owns the block until SetClipboardData accepts it; from then on the system does, so it
// is freed only after a refusal.
HGLOBAL Block(const void *bytes, size_t size) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return nullptr;
  void *p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    return nullptr;
  }
  std::memcpy(p, bytes, size);
  GlobalUnlock(mem);
  return mem;
}

} // namespace

bool CopyTextToClipboard(HWND window, const std::u32string &text) {
  std::u16string wide;
  std::string ansi;
  const int codepage = static_cast<int>(GetACP());
  for (char32_t c : text) {
    if (c == U'\n') {
      wide += u"\r\n";
      ansi += "\r\n";
      continue;
    }
    // UTF-16 needs a surrogate pair here: U+1F600 leaves 0xF600, which gives D83D and DE00.
    if (c >= 0x10000) {
      wide.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(c));
    }
    const int byte = CodePageByteOf(codepage, c);
    ansi.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  // Both clipboard formats end at a zero, so it is counted in the block sizes below.
  wide.push_back(0);
  ansi.push_back(0);
  if (!OpenClipboard(window)) return false;
  EmptyClipboard();
  bool ok = true;
  if (HGLOBAL w = Block(wide.data(), wide.size() * sizeof(char16_t))) {
    if (!SetClipboardData(CF_UNICODETEXT, w)) GlobalFree(w), ok = false;
  } else {
    ok = false;
  }
  if (HGLOBAL a = Block(ansi.data(), ansi.size())) {
    if (!SetClipboardData(CF_TEXT, a)) GlobalFree(a), ok = false;
  }
  CloseClipboard();
  return ok;
}
