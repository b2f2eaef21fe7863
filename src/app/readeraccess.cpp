/*
 * Describes the current view as a tree of nodes for screen readers and carries their requests back
 * to the reader. The tree is built on demand and kept until Fresh is cleared, which a change of
 * view or focus does. While building, LinkSpots and PanelRows record which hot spot or panel row a
 * node id stands for, and the actions look ids up there, so link and row ids hold only until the
 * next build. The focus lives outside the tree in FocusId; the chosen row of an open panel takes
 * its place for as long as the panel is shown.
 */
#include "app/readeraccess.h"

#include "app/ReaderClass.h"
#include "app/clicks.h"
#include "app/extras.h"
#include "app/panel.h"
#include "base/codepages.h"
#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "bookdata/booktext.h"
#include "bookdata/features.h"
#include "bookdata/loading.h"
#include "bookdata/localetexts.h"
#include "bookdata/uiimages.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/surfaces.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Names of the interface texts a book may give for what screen readers say,
// with the English the reader falls back to.
struct TAccText {
  const char *Name;
  const char *Fallback;
};
// Fallbacks are returned without conversion, so they must already be UTF-8, hence the escaped
// bytes here.
constexpr TAccText TextPages{"AccessPages", "Pages %1\xE2\x80\x93%2 of %3"};
constexpr TAccText TextPage{"AccessPage", "Page %1 of %2"};
constexpr TAccText TextAbout{"AccessAbout", "About this book"};
constexpr TAccText TextPrint{"AccessPrint", "Print"};
constexpr TAccText TextBack{"AccessBack", "Back"};
constexpr TAccText TextClose{"AccessClose", "Close"};
constexpr TAccText TextMinimise{"AccessMinimise", "Minimise"};
constexpr TAccText TextNext{"AccessNextPage", "Next page"};
constexpr TAccText TextPrevious{"AccessPreviousPage", "Previous page"};
constexpr TAccText TextSlider{"AccessSlider", "Page"};
constexpr TAccText TextPress{"AccessPress", "Press"};
constexpr TAccText TextJump{"AccessJump", "Jump"};
constexpr TAccText TextUnreadable{"AccessUnreadable", "This page cannot be read: %1"};

// Say reads this instead of taking a parameter, so it must be set from the book's entries before
// the first text is made; otherwise the book's own texts are converted with a stale code page.
int CodePage = 0; // of the book whose tree is being built

std::string Say(const TAccText &t) { return InterfaceTextUtf8(t.Name, t.Fallback, CodePage); }

// %1, %2, ... replaced by the arguments.
std::string Fill(std::string pattern, const std::vector<std::string> &args) {
  // The highest number goes first, so that %1 does not match the beginning of %10.
  for (size_t i = args.size(); i-- > 0;) {
    const std::string mark = "%" + std::to_string(i + 1);
    // The search goes on behind the inserted text; an argument containing its own mark would
    // otherwise be replaced without end.
    for (size_t at = pattern.find(mark); at != std::string::npos; at = pattern.find(mark, at + args[i].size())) {
      pattern.replace(at, mark.size(), args[i]);
    }
  }
  return pattern;
}

// Halves round away from zero: 3 at scale 1.5 is 4.5 and becomes 5.
int32_t Scaled(double v, double scale) { return static_cast<int32_t>(std::lround(v * scale)); }

} // namespace

std::string InterfaceTextUtf8(const std::string &name, const char *fallback, int codepage) {
  const std::string text = Translate(name);
  // An empty translation means the fallback is used. A text that was found is in the book's code
  // page and has to be converted.
  if (text.empty()) return fallback;
  return CodePageToUtf8(codepage, text);
}

std::string PagesShownText(const TBook &book) {
  CodePage = BookCodePage(book.Entries);
  const int32_t n = book.PageCount();
  const int32_t first = book.Current + 1;
  // Current counts from 0: at 4 in a two-page book of 20 pages the text names pages 5 and 6. A
  // page outside a spread, or a last page without a partner, is named alone.
  if (book.IsTwoPage() && book.IsSpreadPage(book.Current) && book.Current + 1 < n)
    return Fill(Say(TextPages), {std::to_string(first), std::to_string(first + 1), std::to_string(n)});
  return Fill(Say(TextPage), {std::to_string(first), std::to_string(n)});
}

std::string AccessiblePageText(TBook &book, int32_t index) {
  // The same text as find and copy: reading order, paragraphs, added hyphens dropped.
  try {
    return BookPageText(book, index, TextRulesOf(book.Entries)).Utf8();
  } catch (const std::exception &e) {
    // The failure becomes the page's text, so one unreadable page does not cost the rest of the
    // tree. The code page is set here because this function can be called without a build before
    // it.
    CodePage = BookCodePage(book.Entries);
    return Fill(Say(TextUnreadable), {e.what()});
  }
}

// The reference is to the one stored tree, which the next build overwrites, so nodes found in it
// must not be used after a step that clears Fresh and asks again.
const TAccTree &TReaderAccess::AccessibleTree() {
  if (!Fresh) {
    // A screen reader's question must never end the reader: it arrives from
    // the system (a COM call, the bridge's D-Bus request) with nobody above
    // it to take an error. What cannot be built is said in the document.
    try {
      Build();
    } catch (const std::exception &e) {
      // A build that failed halfway leaves a partial tree, which is replaced by a single document
      // node carrying the error.
      Tree = TAccTree();
      TAccNode root;
      root.Role = TAccRole::Document;
      root.Name = Reader.Book ? CodePageToUtf8(BookCodePage(Reader.Book->Entries), Reader.Book->Header.TitleText()) : "";
      root.Value = Fill(Say(TextUnreadable), {e.what()});
      root.State = AccFocusable | AccFocused;
      Tree.Add(root, -1);
    }
    // Set after a failure as well, so a broken view is not built again for every question, only
    // after the next change.
    Fresh = true;
  }
  Tree.Focus = PanelFocus >= 0 ? PanelFocus : FocusId;
  return Tree;
}

void TReaderAccess::Build() {
  // The id records and the panel's focus are reset together with the tree they refer to; once a
  // panel has closed, the focus is FocusId's again.
  Tree = TAccTree();
  LinkSpots.clear();
  PanelRows.clear();
  PanelFocus = -1;
  TQuorlin &r = Reader;
  if (!r.Book || !r.Frame) {
    TAccNode root;
    root.Role = TAccRole::Document;
    Tree.Add(root, -1);
    return;
  }
  TBook &book = *r.Book;
  CodePage = BookCodePage(book.Entries);
  const double s = r.Scale;
  const int32_t W = r.WindowWidth, H = book.Header.ViewHeight;
  // The same condition as in PagesShownText, which gives the root its value. If they differed, the
  // text could name a page that has no node.
  const bool spread = book.IsTwoPage() && book.IsSpreadPage(book.Current) && book.Current + 1 < book.PageCount();

  TAccNode root;
  root.Role = TAccRole::Document;
  root.Name = CodePageToUtf8(BookCodePage(book.Entries), book.Header.TitleText());
  root.Value = PagesShownText(book);
  root.State = AccFocusable | AccReadOnly | (FocusId == 0 ? AccFocused : 0);
  root.Width = r.Frame->Width;
  root.Height = r.Frame->Height;
  Tree.Add(root, -1);

  // Takes layout pixels, scales them and hangs the node under the root. The new node is then the
  // last in Tree.Nodes, which the pages and the slider rely on to fill in their values.
  auto add = [&](int32_t id, TAccRole role, std::string name, int32_t left, int32_t top, int32_t width,
                 int32_t height, std::string action, uint32_t state = AccFocusable) {
    TAccNode n;
    n.Id = id;
    n.Role = role;
    n.Name = std::move(name);
    n.DefaultAction = std::move(action);
    n.State = state | (FocusId == id ? AccFocused : 0);
    n.Left = Scaled(left, s);
    n.Top = Scaled(top, s);
    n.Width = Scaled(width, s);
    n.Height = Scaled(height, s);
    Tree.Add(std::move(n), 0);
  };

  // The pages shown, left to right.
  const int32_t pageWidth = spread ? W / 2 : W;
  // A page's value says which it is; a page without text (a cover, a
  // picture) is named by it too, so that it is not read as nothing.
  auto page = [&](int32_t id, int32_t index, int32_t left, int32_t width) {
    const std::string which = Fill(Say(TextPage), {std::to_string(index + 1), std::to_string(book.PageCount())});
    std::string text = AccessiblePageText(book, index);
    add(id, TAccRole::Page, text.empty() ? which : text, left, 0, width, H, "", AccReadOnly | AccFocusable);
    Tree.Nodes.back().Value = which;
  };
  page(AccLeftPage, book.Current, 0, pageWidth);
  // The right page takes the remainder, so an odd width loses no column: 801 is split into 400 and
  // 401.
  if (spread) page(AccRightPage, book.Current + 1, pageWidth, W - pageWidth);

  // The hidden controls where LayoutControls puts them.
  const std::string press = Say(TextPress);
  const TXif &logo = UiPicture(TUiPicture::Logo);
  const TXif &close = UiPicture(TUiPicture::Close);
  int32_t y = 1;
  // A book that hides its information keeps this node but makes it unavailable: DoDefaultAction
  // refuses it and Tab passes over it. A missing print button, in contrast, gets no node.
  add(AccAbout, TAccRole::Button, Say(TextAbout), 1, y, logo.Width, logo.Height, press,
      AccFocusable | (book.Header.HideInformation == 1 ? AccUnavailable : 0));
  y += logo.Height;
  // y grows only by the pictures present. With a logo 40 high and a print picture 30 high Back
  // starts at 71, without Print at 41.
  if (book.Header.PrintButton != 0) {
    const TXif &print = UiPicture(TUiPicture::Print);
    add(AccPrint, TAccRole::Button, Say(TextPrint), 1, y, print.Width, print.Height, press);
    y += print.Height;
  }
  const TXif &back = UiPicture(TUiPicture::Back);
  add(AccBack, TAccRole::Button, Say(TextBack), 1, y, back.Width, back.Height, press,
      AccFocusable | (r.History.empty() ? AccUnavailable : 0));
  const int32_t e = close.Width;
  add(AccClose, TAccRole::Button, Say(TextClose), W - e, 0, e, e, press);
  // With W 800 and e 20, Close starts at 780 and this one covers 758 to 778, leaving one pixel
  // between them.
  add(AccMinimise, TAccRole::Button, Say(TextMinimise), W - 2 * e - 2, 0, e + 1, e, press);
  // On the last view the next corner shows the end message, as a click does.
  add(AccNextPage, TAccRole::Button, Say(TextNext), W - 150, H - 150, 150, 150, press);
  add(AccPreviousPage, TAccRole::Button, Say(TextPrevious), 1, H - 150, 150, 150, press,
      AccFocusable | (book.Current == 0 ? AccUnavailable : 0));
  const RECT &R = r.SliderRect;
  add(AccSlider, TAccRole::Slider, Say(TextSlider), R.left, R.top, R.right - R.left, R.bottom - R.top, "");
  TAccNode &slider = Tree.Nodes.back();
  slider.Value = Fill(Say(TextPage), {std::to_string(book.Current + 1), std::to_string(book.PageCount())});
  // Screen readers get page numbers from 1, while Current counts from 0; SetCurrentValue takes the
  // 1 off again.
  slider.Minimum = 1;
  slider.Maximum = book.PageCount();
  slider.Current = book.Current + 1;

  // The links drawn in this view: neighbouring hot spots of one target are
  // one link; its text is what they show.
  TSurface *surface = r.Surface();
  if (!surface) return;
  const int codepage = BookCodePage(book.Entries);
  int32_t id = AccFirstLink;
  std::string lastTarget;
  // Points into Tree.Nodes and is set anew after each node added in the loop, since adding may
  // move the nodes.
  TAccNode *link = nullptr;
  int32_t linkRight = 0, linkBottom = 0;
  for (size_t i = 0; i < surface->HotSpots.size(); i++) {
    const THotSpot &spot = surface->HotSpots[i];
    std::string target;
    try {
      // Hot spots are numbered from 1 here, and LinkSpots stores the same number for FollowLink.
      target = HotSpotLink(static_cast<int32_t>(i + 1));
    } catch (const std::exception &) {
      continue; // a link that names no anchor is no link
    }
    if (target.empty()) continue;
    std::string piece;
    // A number field shows the page of its anchor, so that number is the text to read. A code
    // beyond the anchors adds nothing.
    if (spot.Style == PresetNumberField) {
      const TAnchor *a = spot.Code < Anchors().size() ? &Anchors()[spot.Code] : nullptr;
      if (a) piece = std::to_string(a->Page);
    } else if (StyleKind(spot.Style) == skCharacter && spot.Code != CodeInvisible) {
      if (spot.Code == CodeSpace || spot.Code == CodeGap) piece = " ";
      else if (spot.Code <= 0xFF) AppendUtf8(piece, CodePageChar(codepage, static_cast<uint8_t>(spot.Code)));
    }
    // A spot joins the link if it starts at most 12 pixels past its right edge and 4 below its
    // bottom. With edges at 200 and 50, a spot at 210, 40 joins and one at 213, 40 starts a new
    // link. There is no limit to the left, so a close next line at 20, 53 joins too.
    const bool sameLink = link && target == lastTarget && spot.Left <= linkRight + 12 &&
                          spot.Top <= linkBottom + 4;
    if (!sameLink) {
      const int32_t parent = spread && spot.Left >= pageWidth ? AccRightPage : AccLeftPage;
      TAccNode n;
      n.Id = id++;
      n.Role = TAccRole::Link;
      n.Value = target;
      LinkSpots.emplace_back(n.Id, static_cast<int32_t>(i + 1)); // the hot spot the action follows
      n.DefaultAction = Say(TextJump);
      n.State = AccFocusable;
      n.Left = spot.Left;
      n.Top = spot.Top;
      linkRight = spot.Right;
      linkBottom = spot.Bottom;
      Tree.Add(std::move(n), parent);
      link = &Tree.Nodes.back();
      lastTarget = target;
    }
    link->Name += piece;
    link->Left = std::min(link->Left, spot.Left);
    link->Top = std::min(link->Top, spot.Top);
    linkRight = std::max(linkRight, spot.Right);
    linkBottom = std::max(linkBottom, spot.Bottom);
    // Edges are inclusive, hence the 1: spots covering 10 to 19 and 20 to 29 make a link 20 wide.
    link->Width = linkRight - link->Left + 1;
    link->Height = linkBottom - link->Top + 1;
  }
  // Comes after the links, because the panel's ids start behind theirs, and before the scaling
  // below, which must skip the panel's rows: they can be links too, but are scaled already.
  AddPanel();
  // Links were gathered in layout pixels.
  for (TAccNode &n : Tree.Nodes)
    if (n.Role == TAccRole::Link && n.Parent != AccPanel) {
      while (!n.Name.empty() && n.Name.back() == ' ') n.Name.pop_back();
      // Spots that yield no characters leave the name empty; the target is then read instead.
      if (n.Name.empty()) n.Name = n.Value;
      n.Left = Scaled(n.Left, s);
      n.Top = Scaled(n.Top, s);
      n.Width = Scaled(n.Width, s);
      n.Height = Scaled(n.Height, s);
    }
}

bool TReaderAccess::DoDefaultAction(int32_t id) {
  TQuorlin &r = Reader;
  if (!r.Book || !r.Frame) return false;
  // Asking for the tree first brings LinkSpots and PanelRows up to date with the view before the
  // id is looked up in them.
  const TAccNode *n = AccessibleTree().Find(id);
  // Pages and the slider have an empty action and are refused here, as are unavailable controls
  // and ids from an earlier tree that no longer exist.
  if (!n || n->DefaultAction.empty() || (n->State & AccUnavailable)) return false;
  // What a click on the control does (Part of the window's own input).
  switch (id) {
  case AccAbout: r.ShowAbout(); return true;
  case AccPrint: r.PrintBook(); return true;
  case AccBack: r.GoBack(); return true;
  case AccClose: r.Close(); return true;
  case AccMinimise: r.Minimize(); return true;
  case AccNextPage: r.Book->Next(); return true;
  case AccPreviousPage: r.Book->Previous(); return true;
  default: break;
  }
  for (const auto &[node, row] : PanelRows)
    if (node == id && r.Extras && r.Extras->PanelOpen()) {
      // Chosen as Enter chooses the selected row.
      r.Extras->Content.Selected = row;
      // The return must follow at once: the key can change the view, and a new build refills
      // PanelRows, which this loop is running over.
      r.Extras->Key(VK_RETURN, 0);
      return true;
    }
  for (const auto &[node, spot] : LinkSpots)
    if (node == id) {
      r.FollowLink(spot);
      return true;
    }
  return false;
}

bool TReaderAccess::TakeFocus(int32_t id) {
  const TAccNode *n = AccessibleTree().Find(id);
  if (!n || !(n->State & AccFocusable)) return false;
  // Focus that is already there counts as success, but sends no second event.
  if (id == FocusId) return true;
  FocusId = id;
  // Build writes the focused state into the nodes, so moving the focus makes the stored tree
  // outdated.
  Fresh = false;
  AccessibleNotify(Reader.Handle, TAccEvent::Focus, id);
  return true;
}

bool TReaderAccess::SetCurrentValue(int32_t id, double value) {
  if (id != AccSlider || !Reader.Book || !std::isfinite(value)) return false;
  // A value of 7.6 becomes page 8 and goes to index 7; values outside the book stop at its first
  // or last page. The inner max keeps the upper bound at 1 for a book without pages, as clamp
  // needs ordered bounds.
  const double page = std::clamp(std::round(value), 1.0, static_cast<double>(std::max(Reader.Book->PageCount(), 1)));
  Reader.Book->GoTo(static_cast<int32_t>(page) - 1);
  return true;
}

void TReaderAccess::ViewChanged() {
  Fresh = false;
  // A control that the new view does not have loses the focus to the document.
  if (FocusId != 0 && !AccessibleTree().Find(FocusId)) FocusId = AccLeftPage;
  // Without a window there is nobody to notify, but the tree and the focus have been brought up to
  // date.
  if (!Reader.Handle) return;
  AccessibleNotify(Reader.Handle, TAccEvent::Reordered, 0);
  AccessibleNotify(Reader.Handle, TAccEvent::ValueChange, 0);
  AccessibleNotify(Reader.Handle, TAccEvent::NameChange, AccLeftPage);
  if (AccessibleTree().Find(AccRightPage)) AccessibleNotify(Reader.Handle, TAccEvent::NameChange, AccRightPage);
  AccessibleNotify(Reader.Handle, TAccEvent::ValueChange, AccSlider);
  // A panel that opened or a row chosen in it moves the focus.
  const int32_t focus = AccessibleTree().Focus;
  // Compared with the focus last announced here, so turning a page with the focus unmoved does not
  // make the screen reader announce it again.
  if (focus != FocusTold) {
    FocusTold = focus;
    AccessibleNotify(Reader.Handle, TAccEvent::Focus, focus);
  }
}

std::unique_ptr<TAccSource> NewReaderAccess(TQuorlin &reader) { return std::make_unique<TReaderAccess>(reader); }

bool FocusKey(TQuorlin &reader, uint32_t vk) {
  // Returning false leaves the key to the caller; books without the keys extra get no focus
  // movement.
  if (!reader.Book || !ReaderFeaturesOf(reader.Book->Entries).Has(TFeature::Keys)) return false;
  // The cast is unchecked: Access must hold the object that NewReaderAccess made.
  auto *access = static_cast<TReaderAccess *>(reader.Access.get());
  return access->FocusKey(vk, (reader.Modifiers & ModShift) != 0);
}

bool TReaderAccess::FocusKey(uint32_t vk, bool shift) {
  if (vk == VK_TAB) {
    // The pages, then the controls, in the order a screen reader lists them.
    const TAccTree &t = AccessibleTree();
    std::vector<int32_t> ring;
    // Only direct children of the root take part, so links, which hang under their pages, are not
    // reached with Tab.
    for (int32_t id : t.Root().Children) {
      const TAccNode *n = t.Find(id);
      if (n && (n->State & AccFocusable) && !(n->State & AccUnavailable)) ring.push_back(id);
    }
    size_t at = 0;
    while (at < ring.size() && ring[at] != FocusId) at++;
    // A focus outside the ring, such as the document itself, counts as the first entry, so Tab
    // goes on to the second.
    if (at == ring.size()) at = 0;
    // Adding the size before taking 1 off keeps the unsigned index from wrapping below zero: in a
    // ring of 5, Shift+Tab from 0 gives 4.
    at = shift ? (at + ring.size() - 1) % ring.size() : (at + 1) % ring.size();
    return TakeFocus(ring[at]);
  }
  // This relies on the numeric order of the ids, with the pages below AccAbout. The slider is left
  // out because it has no action to run.
  if ((vk == VK_RETURN || vk == VK_SPACE) && FocusId >= AccAbout && FocusId != AccSlider) return DoDefaultAction(FocusId);
  return false;
}

// An open panel is a dialog over the pages: its title, the page field, its
// rows (the one chosen has the focus; a row's action chooses it) and its notes.
void TReaderAccess::AddPanel() {
  TQuorlin &r = Reader;
  if (!r.Extras || !r.Extras->PanelOpen()) return;
  const TPanelContent &c = r.Extras->Content;
  // Computed with the function that also serves drawing, so the boxes told to screen readers
  // follow the panel's own layout rules.
  const TPanelLayout l = LayoutPanel(c, r.WindowWidth, r.Book->Header.ViewHeight);
  const double s = r.Scale;
  auto utf8 = [this](const std::string &text) { return CodePageToUtf8(CodePage, text); };
  TAccNode panel;
  panel.Id = AccPanel;
  panel.Role = TAccRole::Dialog;
  panel.Name = utf8(c.Title);
  panel.Left = Scaled(l.Box.left, s), panel.Top = Scaled(l.Box.top, s);
  panel.Width = Scaled(l.Box.right - l.Box.left, s), panel.Height = Scaled(l.Box.bottom - l.Box.top, s);
  Tree.Add(std::move(panel), 0);
  // Starts well past the links so that the ids cannot meet: 5 links end at AccFirstLink + 4 and
  // the panel's texts begin at AccFirstLink + 1005.
  int32_t id = AccFirstLink + static_cast<int32_t>(LinkSpots.size()) + 1000;
  auto text = [&](const std::string &name) {
    if (name.empty()) return;
    TAccNode n;
    n.Id = id++;
    n.Role = TAccRole::Text;
    n.Name = utf8(name);
    n.State = AccReadOnly;
    Tree.Add(std::move(n), AccPanel);
  };
  // An empty field is read as the caret that is drawn in it, since an empty text would get no
  // node.
  if (c.HasField) text(c.Field.empty() ? std::string("_") : c.Field);
  for (size_t i = 0; i < c.Rows.size(); i++) {
    const TPanelRow &row = c.Rows[i];
    TAccNode n;
    n.Id = id++;
    n.Role = c.Selectable ? TAccRole::Link : TAccRole::Text;
    n.Name = utf8(row.Right.empty() ? row.Text : row.Text + ", " + row.Right);
    n.DefaultAction = c.Selectable ? Say(TextJump) : "";
    n.State = c.Selectable ? AccFocusable : AccReadOnly;
    // Rows scrolled out of view stay in the tree but get no position. With FirstShown 4, row 6 is
    // the third in view and lies 34 layout pixels below the list's top.
    const int32_t shown = static_cast<int32_t>(i) - c.FirstShown;
    if (shown >= 0 && shown < l.VisibleRows) {
      n.Left = Scaled(l.List.left, s), n.Top = Scaled(l.List.top + shown * PanelRowHeight, s);
      n.Width = Scaled(l.List.right - l.List.left, s), n.Height = Scaled(PanelRowHeight, s);
    }
    if (c.Selectable && static_cast<int32_t>(i) == c.Selected) {
      n.State |= AccFocused;
      // AccessibleTree reports this id as the focus in place of FocusId.
      PanelFocus = n.Id;
    }
    // Rows that are plain text are recorded too; their empty action stops DoDefaultAction before
    // it looks here.
    PanelRows.emplace_back(n.Id, static_cast<int32_t>(i));
    Tree.Add(std::move(n), AccPanel);
  }
  text(c.Note);
  text(c.Footer);
}
