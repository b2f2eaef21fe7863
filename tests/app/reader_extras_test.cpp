// The extras a book switches on, on the headless display: the page field,
// the contents panel, bookmarks kept across a restart, the further keys and
// the key list; and a book without the switch, where every one of these
// keys does nothing at all.
#include "app/bookmarks.h"
#include "app/fullscreen.h"
#include "reader_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace readertest;

constexpr const char *ThreeLevels = "1 1 Chapter one\n2 5 A section\n3 9 A deep part\n1 15 Chapter two\n";

TBookOptions ExtrasBook(const std::string &features = "all") {
  TBookOptions o;
  o.Features = features;
  o.Outline = ThreeLevels;
  return o;
}

class ReaderExtrasTest : public ReaderFixture {
protected:
  void Press(int x, int y) { Send(WM_LBUTTONDOWN, 0, MAKELONG(x, y)); }
  void Release(int x, int y) { Send(WM_LBUTTONUP, 0, MAKELONG(x, y)); }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  void CtrlKey(UINT vk) {
    Send(WM_KEYDOWN, VK_CONTROL);
    Key(vk);
    Send(WM_KEYUP, VK_CONTROL);
  }
  void Char(char c) { Send(WM_CHAR, static_cast<unsigned char>(c)); }
  void TypeDigits(const std::string &digits) {
    for (char c : digits) Key(static_cast<UINT>(c));
  }
  TPanelLayout PanelLayout() {
    return LayoutPanel(Reader->Extras->Content, Reader->WindowWidth, Reader->Book->Header.ViewHeight);
  }
  // The centre of a row of the open list.
  POINT RowPoint(int32_t row) {
    const TPanelLayout l = PanelLayout();
    const int32_t shown = row - Reader->Extras->Content.FirstShown;
    return {(l.List.left + l.List.right) / 2, l.List.top + shown * PanelRowHeight + PanelRowHeight / 2};
  }
};

TEST_F(ReaderExtrasTest, PageFieldGoesToTheViewHoldingThePageAndPushesTheHistory) {
  TQuorlin &r = Open(ExtrasBook());
  r.Book->GoTo(3);
  CtrlKey('G');
  ASSERT_EQ(r.Extras->Panel, TPanelKind::GoToPage);
  TypeDigits("16");
  EXPECT_EQ(r.Extras->Content.Field, "16");
  Key(VK_RETURN);
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_EQ(r.Book->Current, 15); // page 16 is the right page of the spread 15-16
  ASSERT_EQ(r.History.size(), 1u);
  EXPECT_EQ(r.History.back(), 3);
  Key(VK_BACK);
  EXPECT_EQ(r.Book->Current, 3);

  // A typed digit opens the field with it; Backspace edits it.
  Key('7');
  ASSERT_EQ(r.Extras->Panel, TPanelKind::GoToPage);
  EXPECT_EQ(r.Extras->Content.Field, "7");
  Key(VK_BACK);
  EXPECT_EQ(r.Extras->Content.Field, "");
  // A page outside the book is said in the field, which stays open.
  TypeDigits("99");
  Key(VK_RETURN);
  EXPECT_EQ(r.Extras->Panel, TPanelKind::GoToPage);
  EXPECT_NE(r.Extras->Content.Note.find("no page 99"), std::string::npos) << r.Extras->Content.Note;
  EXPECT_NE(r.Extras->Content.Note.find("0 - 19"), std::string::npos);
  EXPECT_EQ(r.Book->Current, 3);
  // Esc closes the field and does not minimise.
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_FALSE(IsIconic(r.Handle));
  // The field is drawn over the spread: its frame colour shows on screen.
  Key('5');
  const TPanelLayout l = PanelLayout();
  hl::Pixels shown = hl::WindowPixels(r.Handle);
  EXPECT_EQ(shown.At(l.Box.left + 3, l.Box.top + 3) & 0xFFFFFF, MessageSurface().PixelAt(12, 12) & 0xFFFFFF);
  Key(VK_ESCAPE);
}

TEST_F(ReaderExtrasTest, ContentsPanelListsTheOutlineAndAClickGoesToTheEntry) {
  TQuorlin &r = Open(ExtrasBook());
  r.Book->GoTo(6);
  Key('T');
  ASSERT_EQ(r.Extras->Panel, TPanelKind::Contents);
  const TPanelContent &c = r.Extras->Content;
  ASSERT_EQ(c.Rows.size(), 4u);
  EXPECT_EQ(c.Rows[2].Text, "A deep part");
  EXPECT_EQ(c.Rows[2].Level, 3);
  EXPECT_EQ(c.Rows[2].Right, "9");
  // The chapter holding the view 5-6 is marked and chosen.
  EXPECT_TRUE(c.Rows[1].Marked);
  EXPECT_FALSE(c.Rows[0].Marked);
  EXPECT_EQ(c.Selected, 1);
  // A click on the third-level entry lands on the view that holds its page.
  const POINT p = RowPoint(2);
  Click(p.x, p.y);
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_EQ(r.Book->Current, 9);
  ASSERT_FALSE(r.History.empty());
  EXPECT_EQ(r.History.back(), 5);
  // Keys move the choice; Enter goes.
  Key('T');
  Key(VK_DOWN);
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 15);
  // The hidden button under the back button opens it too.
  const int32_t buttonY = 1 + UiPicture(TUiPicture::Logo).Height + UiPicture(TUiPicture::Print).Height +
                          UiPicture(TUiPicture::Back).Height + 10;
  EXPECT_EQ(HotKindAt(10, buttonY), HotButtons);
  EXPECT_EQ(HotSubAt(10, buttonY), ContentsButtonSub);
  Click(10, buttonY);
  EXPECT_EQ(r.Extras->Panel, TPanelKind::Contents);
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.Extras->PanelOpen());
  Key('T');
  // A press beside the panel closes it and turns no page.
  Key('T');
  Press(5, 300);
  Release(5, 300);
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_EQ(r.Book->Current, 15);
}

TEST_F(ReaderExtrasTest, WithoutAnOutlineTheContentsKeyDoesNothing) {
  TBookOptions o = ExtrasBook();
  o.Outline.clear();
  TQuorlin &r = Open(o);
  Key('T');
  EXPECT_FALSE(r.Extras->PanelOpen());
  const int32_t buttonY = 1 + UiPicture(TUiPicture::Logo).Height + UiPicture(TUiPicture::Print).Height +
                          UiPicture(TUiPicture::Back).Height + 10;
  EXPECT_EQ(HotKindAt(10, buttonY), 0);
}

TEST_F(ReaderExtrasTest, LongContentsScrollWithTheChoice) {
  TBookOptions o = ExtrasBook();
  o.Pages = 240;
  o.Outline.clear();
  for (int i = 0; i < 236; ++i) o.Outline += "1 " + std::to_string(i + 1) + " Chapter " + std::to_string(i + 1) + "\n";
  TQuorlin &r = Open(o);
  Key('T');
  const TPanelLayout l = PanelLayout();
  ASSERT_LT(l.VisibleRows, 236);
  EXPECT_EQ(r.Extras->Content.FirstShown, 0);
  for (int i = 0; i < 3; ++i) Key(VK_NEXT);
  EXPECT_GT(r.Extras->Content.FirstShown, 0);
  EXPECT_GE(r.Extras->Content.Selected, r.Extras->Content.FirstShown);
  EXPECT_LT(r.Extras->Content.Selected, r.Extras->Content.FirstShown + l.VisibleRows);
  Key(VK_END);
  EXPECT_EQ(r.Extras->Content.Selected, 235);
  EXPECT_EQ(r.Extras->Content.FirstShown, 236 - l.VisibleRows);
  // The wheel moves the choice, not the book.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
  EXPECT_EQ(r.Extras->Content.Selected, 234);
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, r.Book->SpreadStart(235));
}

TEST_F(ReaderExtrasTest, BookmarksAreMarkedKeptAcrossARestartListedAndDeleted) {
  {
    TQuorlin &r = Open(ExtrasBook());
    r.Book->GoTo(7);
    EXPECT_EQ(r.Book->Current, 7);
    CtrlKey('D');
    EXPECT_TRUE(r.Extras->IsMarked());
    EXPECT_EQ(ReadSetting(SavedKey(), BookmarksSetting), "marks:7");
    // The ribbon is drawn on the page.
    hl::Pixels shown = hl::WindowPixels(r.Handle);
    EXPECT_EQ(shown.At(r.WindowWidth - 140 + 7, 10) & 0xFFFFFF, 0xC0282Cu);
    r.Book->GoTo(2);
    EXPECT_NE(hl::WindowPixels(r.Handle).At(r.WindowWidth - 140 + 7, 10) & 0xFFFFFF, 0xC0282Cu);
    r.Book->GoTo(3);
    CtrlKey('D');
    CtrlKey('D'); // unmarked again
    CtrlKey('D');
    EXPECT_EQ(ReadSetting(SavedKey(), BookmarksSetting), "marks:3 7");
  }
  Reader.reset();
  TQuorlin &r = Open(ExtrasBook());
  EXPECT_EQ(r.Extras->Marks, (std::vector<int32_t>{3, 7}));
  Key('B');
  ASSERT_EQ(r.Extras->Panel, TPanelKind::Bookmarks);
  ASSERT_EQ(r.Extras->Content.Rows.size(), 2u);
  EXPECT_EQ(r.Extras->Content.Rows[1].Right, "7");
  EXPECT_EQ(r.Extras->Content.Rows[1].Text, "page 7");
  EXPECT_EQ(r.Extras->Content.Rows[0].Text, "go to the target");
  Key(VK_DOWN);
  Key(VK_DELETE);
  EXPECT_EQ(r.Extras->Marks, (std::vector<int32_t>{3}));
  EXPECT_EQ(ReadSetting(SavedKey(), BookmarksSetting), "marks:3");
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 3);
  Key('B');
  Key(VK_DELETE);
  EXPECT_EQ(ReadSetting(SavedKey(), BookmarksSetting), "marks:");
  EXPECT_FALSE(r.Extras->Content.Note.empty()); // says how to mark
  Key(VK_ESCAPE);
}

TEST_F(ReaderExtrasTest, DamagedBookmarkValuesAreIgnored) {
  const struct {
    const char *Stored;
    std::vector<int32_t> Marks;
  } cases[] = {
      {"marks:x 3 99999 -1 3 12abc 5", {3, 5}},
      {"complete garbage", {}},
      {"marks:", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Stored);
    if (*c.Stored) WriteSetting(SavedKey(), BookmarksSetting, c.Stored);
    TQuorlin &r = Open(ExtrasBook());
    EXPECT_EQ(r.Extras->Marks, c.Marks);
    Key('B');
    EXPECT_EQ(r.Extras->Content.Rows.size(), c.Marks.size());
    Key(VK_ESCAPE);
    Reader.reset();
  }
  // More marks than kept: the list stops at its bound.
  std::string many = "marks:";
  for (int i = 0; i < 150; ++i) many += std::to_string(i % 20 + i / 20 * 0) + " ";
  EXPECT_LE(ParseBookmarks(many, 1000).size(), MaxBookmarks);
  std::vector<int32_t> full;
  for (int i = 0; i < static_cast<int>(MaxBookmarks); ++i) full.push_back(i);
  EXPECT_FALSE(ToggleBookmark(full, 500));
  EXPECT_EQ(full.size(), MaxBookmarks);
}

TEST_F(ReaderExtrasTest, FurtherKeysTurnPagesAndTheKeyListShows) {
  TQuorlin &r = Open(ExtrasBook());
  Key(VK_NEXT);
  EXPECT_EQ(r.Book->Current, 1);
  Key(VK_RIGHT);
  EXPECT_EQ(r.Book->Current, 3);
  Key(VK_LEFT);
  EXPECT_EQ(r.Book->Current, 1);
  Key(VK_NEXT);
  Key(VK_PRIOR);
  EXPECT_EQ(r.Book->Current, 1);
  Key(VK_F1);
  ASSERT_EQ(r.Extras->Panel, TPanelKind::Help);
  bool listsGoTo = false;
  for (const TPanelRow &row : r.Extras->Content.Rows) listsGoTo |= row.Text == "Ctrl+G, a digit";
  EXPECT_TRUE(listsGoTo);
  Key(VK_DOWN); // keys inside the list do not turn pages
  EXPECT_EQ(r.Book->Current, 1);
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.Extras->PanelOpen());
  Char('?');
  EXPECT_EQ(r.Extras->Panel, TPanelKind::Help);
  Key(VK_F1);
  EXPECT_FALSE(r.Extras->PanelOpen());
}

TEST(FullScreenScale, IsTheLargestThatFitsInHundredths) {
  EXPECT_DOUBLE_EQ(FullScreenScale(864, 550, 1920, 1200), 2.18);
  EXPECT_DOUBLE_EQ(FullScreenScale(864, 550, 1728, 1100), 2.0);
  EXPECT_DOUBLE_EQ(FullScreenScale(864, 550, 3840, 2160), 3.92);
  EXPECT_DOUBLE_EQ(FullScreenScale(864, 550, 7680, 4320), 4.0); // the drawing's largest
  EXPECT_DOUBLE_EQ(FullScreenScale(864, 550, 800, 600), 1.0);   // smaller screens: the book's own size
  EXPECT_DOUBLE_EQ(FullScreenScale(0, 550, 1920, 1200), 1.0);
}

TEST_F(ReaderExtrasTest, FullScreenFillsTheScreenClicksLandAndTheWindowComesBack) {
  hl::Enable(1920, 1200);
  TQuorlin &r = Open(ExtrasBook());
  r.Book->GoTo(3);
  const int left = r.Left(), top = r.Top();
  ASSERT_EQ(r.Width(), 864);
  Key(VK_F11);
  ASSERT_TRUE(r.FullScreen);
  EXPECT_EQ(r.Left(), 0);
  EXPECT_EQ(r.Top(), 0);
  EXPECT_EQ(r.Width(), 1920);
  EXPECT_EQ(r.Height(), 1200);
  EXPECT_DOUBLE_EQ(r.Scale, 2.18);
  EXPECT_EQ(r.Frame->Width, 1884);
  EXPECT_EQ(r.OffsetX, 18);
  hl::Pixels shown = hl::WindowPixels(r.Handle);
  ASSERT_EQ(shown.Width, 1920);
  EXPECT_EQ(shown.At(5, 600) & 0xFFFFFF, 0u);            // the margin: black (no divider line)
  EXPECT_EQ(shown.At(1915, 600) & 0xFFFFFF, 0u);
  EXPECT_EQ(shown.At(18 + 400, 600) & 0xFFFFFF, 0xFFFFFFu); // the page, white
  // A press on the next-page corner, where it is drawn, turns the page.
  const int cx = r.OffsetX + static_cast<int>((864 - 12) * r.Scale), cy = r.OffsetY + static_cast<int>((550 - 12) * r.Scale);
  ReaderFixture::Press(cx, cy);
  ReaderFixture::Release(cx, cy);
  EXPECT_EQ(r.Book->Current, 5);
  // The margin does not move the screen-sized window.
  ReaderFixture::Press(5, 600);
  ReaderFixture::MoveTo(200, 700);
  ReaderFixture::Release(200, 700);
  EXPECT_EQ(r.Left(), 0);
  // The panels work at that scale: a click on a contents row lands.
  Key('T');
  const TPanelLayout l = PanelLayout();
  const POINT p = RowPoint(3);
  ReaderFixture::Press(r.OffsetX + static_cast<int>(p.x * r.Scale), r.OffsetY + static_cast<int>(p.y * r.Scale));
  ReaderFixture::Release(r.OffsetX + static_cast<int>(p.x * r.Scale), r.OffsetY + static_cast<int>(p.y * r.Scale));
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_EQ(r.Book->Current, 15);
  (void)l;
  // Esc leaves full screen and does not minimise; the window is where it was.
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.FullScreen);
  EXPECT_FALSE(IsIconic(r.Handle));
  EXPECT_EQ(r.Left(), left);
  EXPECT_EQ(r.Top(), top);
  EXPECT_EQ(r.Width(), 864);
  EXPECT_DOUBLE_EQ(r.Scale, 1.0);
  // A single page shown meanwhile: back shifted by a page, as a move would.
  Key(VK_F11);
  r.Book->GoTo(0);
  EXPECT_EQ(r.Width(), 1920);
  Key(VK_F11);
  EXPECT_EQ(r.Left(), left + ModeShift);
  EXPECT_EQ(r.Width(), 432);
}

TEST_F(ReaderExtrasTest, ADoubleClickOnTheMarginSwitchesFullScreen) {
  TBookOptions o = ExtrasBook();
  o.Animation = "yes"; // the page turn plays at the full screen's scale
  TQuorlin &r = Open(o);
  r.Book->GoTo(3);
  // As the system sends a double click: press, release, the second press, release.
  Send(WM_LBUTTONDOWN, 0, MAKELONG(5, 300)); // left of the text column
  Send(WM_LBUTTONUP, 0, MAKELONG(5, 300));
  Send(WM_LBUTTONDBLCLK, 0, MAKELONG(5, 300));
  ASSERT_TRUE(r.FullScreen);
  EXPECT_FALSE(r.Dragging);
  EXPECT_EQ(GetCapture(), nullptr);
  Send(WM_LBUTTONUP, 0, MAKELONG(5, 300));
  EXPECT_EQ(r.Left(), 0);
  r.Book->Next();
  EXPECT_EQ(r.Book->Current, 5);
  Send(WM_LBUTTONDBLCLK, 0, MAKELONG(2, 2)); // beside the view
  EXPECT_FALSE(r.FullScreen);
  // On the text it is a second press, as before.
  Send(WM_LBUTTONDBLCLK, 0, MAKELONG(100, 200));
  EXPECT_FALSE(r.FullScreen);
  Send(WM_LBUTTONUP, 0, MAKELONG(100, 200));
}

TEST_F(ReaderExtrasTest, CtrlPPrintsAsThePrintButtonDoesAndOnlyWithTheButton) {
  const std::string pdf = Home.File("keys.pdf");
  testsupport::TScopedEnv toPdf("QUORLIN_PRINT_TO_PDF", pdf);
  testsupport::TScopedEnv range("QUORLIN_PRINT_RANGE", "1-2");
  for (uint8_t button : {1, 0}) {
    SCOPED_TRACE(int(button));
    std::remove(pdf.c_str());
    TBookOptions o = ExtrasBook();
    o.PrintButton = button;
    TQuorlin &r = Open(o);
    AnswerBoxes();
    Boxes.clear();
    CtrlKey('P');
    hl::SetIdleHook(nullptr);
    EXPECT_EQ(std::ifstream(pdf).good(), button != 0);
    EXPECT_EQ(Boxes.size(), button != 0 ? 1u : 0u); // the printing's closing message
    EXPECT_EQ(r.Book->Current, 0);
    Reader.reset();
  }
}

TEST_F(ReaderExtrasTest, ABookWithoutTheEntryIgnoresEveryExtraKey) {
  // The outline is there, the switch is not.
  TBookOptions o = ExtrasBook("");
  TQuorlin &r = Open(o);
  r.Book->GoTo(5);
  const hl::Pixels before = hl::WindowPixels(r.Handle);
  const std::vector<UINT> keys = {'G', '0', '5', VK_NUMPAD0 + 3, 'T', 'D', 'B', 'P', 'I', VK_F1, VK_F11,
                                  VK_NEXT, VK_PRIOR, VK_LEFT, VK_RIGHT, VK_OEM_2};
  for (UINT vk : keys) {
    SCOPED_TRACE(vk);
    Key(vk);
    CtrlKey(vk);
    EXPECT_EQ(r.Book->Current, 5);
    EXPECT_FALSE(r.Extras->PanelOpen());
  }
  Char('?');
  Char('5');
  EXPECT_FALSE(r.Extras->PanelOpen());
  EXPECT_TRUE(r.History.empty());
  EXPECT_EQ(ReadSetting(SavedKey(), BookmarksSetting), "");
  EXPECT_FALSE(IsIconic(r.Handle));
  // No contents button either: below the back button lies the page.
  const int32_t buttonY = 1 + UiPicture(TUiPicture::Logo).Height + UiPicture(TUiPicture::Print).Height +
                          UiPicture(TUiPicture::Back).Height + 10;
  EXPECT_EQ(HotKindAt(10, buttonY), 0);
  const hl::Pixels after = hl::WindowPixels(r.Handle);
  ASSERT_EQ(after.Width, before.Width);
  EXPECT_EQ(after.Data, before.Data);
  Send(WM_LBUTTONDBLCLK, 0, MAKELONG(5, 300));
  Send(WM_LBUTTONUP, 0, MAKELONG(5, 300));
  EXPECT_FALSE(r.FullScreen);
  EXPECT_EQ(r.Width(), before.Width);
  // Esc still minimises, as in the plain reader.
  Key(VK_ESCAPE);
  EXPECT_TRUE(IsIconic(r.Handle));
}

} // namespace
