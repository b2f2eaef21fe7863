// The find field and copying in the reader window, for a book that switches
// them on; a book without the switch ignores their keys exactly as before.
#include "bookdata/booktext.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace readertest;

namespace {

// Pages in the book's code page (1252).
std::vector<std::string> FindPages() {
  std::vector<std::string> pages;
  for (int i = 0; i < 20; i++) {
    if (i == 2) pages.push_back("Die Stra\xDF" "e am Hafen");
    else if (i == 7) pages.push_back("STRASSE und Caf\xE9");
    else if (i == 8) pages.push_back("noch eine strasse");
    else if (i == 15) pages.push_back("anchor page");
    else pages.push_back("page " + std::to_string(i));
  }
  return pages;
}

class ReaderFindTest : public ReaderFixture {
protected:
  TQuorlin &OpenWith(const std::string &features, double scale = 0, int damagedPage = -1) {
    TBookContent b = MakeBook({});
    b.Pages.clear();
    for (const std::string &text : FindPages()) b.Pages.push_back(PageOf(text));
    if (!features.empty()) b.Entries.push_back({"reader_features", features});
    if (scale > 0) setenv("QUORLIN_SCALE", std::to_string(scale).c_str(), 1);
    std::string bytes = WriteBook(b);
    if (damagedPage >= 0) {
      std::vector<uint8_t> v(bytes.begin(), bytes.end());
      EXPECT_TRUE(testsupport::DamagePageRecord(v, damagedPage));
      bytes.assign(v.begin(), v.end());
    }
    SetBookSourceOverride(bytes);
    Reader = TWinPtr<TQuorlin>(new TQuorlin());
    unsetenv("QUORLIN_SCALE");
    Reader->Show();
    Pump();
    return *Reader.get();
  }
  void Chord(UINT modifier, UINT vk) {
    Send(WM_KEYDOWN, modifier);
    Key(vk);
    Send(WM_KEYUP, modifier);
  }
  void Type(const std::string &text) {
    for (char c : text) {
      // As TranslateMessage hands them on: the key, then its character.
      const UINT vk = c >= 'a' && c <= 'z' ? UINT(c - 32) : UINT(static_cast<unsigned char>(c));
      Send(WM_KEYDOWN, vk);
      Send(WM_CHAR, static_cast<unsigned char>(c));
      Send(WM_KEYUP, vk);
    }
  }
  void FinishSearch() {
    for (int i = 0; i < 100 && Reader->FindBar->Search() && !Reader->FindBar->Search()->Done(); i++)
      Send(WM_TIMER, 2);
  }
  hl::Pixels Shot() { return hl::WindowPixels(Reader->Handle); }
};

TEST_F(ReaderFindTest, ABookWithoutTheEntryIgnoresFindAndCopyKeys) {
  TQuorlin &r = OpenWith("");
  EXPECT_FALSE(r.FindBar);
  EXPECT_FALSE(r.Selection);
  Key(VK_DOWN);
  ASSERT_EQ(r.Book->Current, 1);
  const hl::Pixels before = Shot();
  hl::SetClipboardText("kept");
  Chord(VK_CONTROL, 'F');
  Key(VK_F3);
  Chord(VK_CONTROL, 'C');
  Send(WM_CHAR, 'x');
  EXPECT_EQ(r.Book->Current, 1);
  EXPECT_EQ(Shot().Data, before.Data);
  EXPECT_EQ(hl::ClipboardText(), "kept");
  // Shift and a drag on the page still move the window, as a plain drag does.
  const int left = r.Left();
  Send(WM_KEYDOWN, VK_SHIFT);
  Press(300, 300);
  hl::PostMouseMove(r.Left() + 340, r.Top() + 300);
  Pump();
  Release(300, 300);
  Send(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(r.Left(), left + 40);
  EXPECT_EQ(hl::ClipboardText(), "kept");
}

TEST_F(ReaderFindTest, TypingFindsWithoutCaseOrAccentsAndGoesToHits) {
  TQuorlin &r = OpenWith("find copy");
  ASSERT_TRUE(r.FindBar);
  Chord(VK_CONTROL, 'F');
  ASSERT_TRUE(r.FindBar->IsOpen());
  Type("strasse");
  FinishSearch();
  // Straße on page 2, STRASSE on 7, strasse on 8; the first from the cover on.
  ASSERT_EQ(r.FindBar->Search()->HitCount(), 3u);
  EXPECT_EQ(r.Book->Current, 1); // the spread of pages 1 and 2
  EXPECT_EQ(r.FindBar->StatusText(), "1 of 3");
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 7);
  EXPECT_EQ(r.FindBar->StatusText(), "2 of 3");
  Key(VK_F3);
  EXPECT_EQ(r.Book->Current, 7); // 8 is on the same spread
  EXPECT_EQ(r.FindBar->StatusText(), "3 of 3");
  {
    // Both pages of the spread carry a mark: the hit gone to on the right.
    const hl::Pixels shot = Shot();
    int left = 0, right = 0;
    for (int y = 0; y < shot.Height; y++)
      for (int x = 0; x < shot.Width; x++) {
        const uint32_t p = shot.Data[size_t(y) * shot.Width + x] & 0xFFFFFF;
        if (x < shot.Width / 2 && p == MarkHit) left++;
        if (x >= shot.Width / 2 && p == MarkCurrent) right++;
      }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
  }
  // Past the last hit the search wraps with a note.
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 1);
  EXPECT_EQ(r.FindBar->StatusText(), "from the start");
  Chord(VK_SHIFT, VK_RETURN);
  EXPECT_EQ(r.FindBar->StatusText(), "from the end");
  EXPECT_EQ(r.Book->Current, 7);
  // Space and V type while the field is open; they turn nothing.
  Type(" ");
  Key('V');
  EXPECT_EQ(r.Book->Current, 7);
  EXPECT_FALSE(ActiveBox());
  // Backspace edits the query; Esc closes the field only; then Backspace
  // goes back along the pages the hits were reached from.
  Key(VK_BACK);
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.FindBar->IsOpen());
  EXPECT_FALSE(IsIconic(r.Handle));
  const size_t back = r.History.size();
  EXPECT_GE(back, 3u);
  Key(VK_BACK);
  EXPECT_EQ(r.History.size(), back - 1);
  EXPECT_EQ(r.Book->Current, 1);
  // An accent-free query finds the accented word.
  Chord(VK_CONTROL, 'F');
  Type("cafe");
  FinishSearch();
  EXPECT_EQ(r.FindBar->Search()->HitCount(), 1u);
  EXPECT_EQ(r.Book->Current, 7);
  Type("zz");
  FinishSearch();
  EXPECT_EQ(r.FindBar->StatusText(), "not found");
}

TEST_F(ReaderFindTest, APageThatCannotBeReadIsPassedOverAndSaid) {
  TQuorlin &r = OpenWith("find", 0, 12);
  Chord(VK_CONTROL, 'F');
  Type("strasse");
  FinishSearch();
  EXPECT_EQ(r.FindBar->Search()->HitCount(), 3u);
  EXPECT_EQ(r.FindBar->Search()->Damaged, 1);
  EXPECT_EQ(r.FindBar->StatusText(), "1 of 3, 1 pages unreadable");
}

TEST_F(ReaderFindTest, HitsAreMarkedOverTheirGlyphsAtTheScreensScale) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    TQuorlin &r = OpenWith("find", scale);
    ASSERT_EQ(r.Scale, scale);
    Chord(VK_CONTROL, 'F');
    Type("hafen");
    FinishSearch();
    ASSERT_EQ(r.Book->Current, 1);
    const hl::Pixels shot = Shot();
    // The hit's boxes, as the text module gives them, scaled to the screen.
    const TPageText text = BookPageText(*r.Book, 2, TextRulesOf(r.Book->Entries));
    SetActiveSurface(r.Surface());
    const std::vector<TTextBox> boxes = PageTextBoxes(r.Book->PageAt(2), text, PageLeftOnView(*r.Book, 2),
                                                      r.Book->Header.TopMargin, r.Book->ColumnWidth());
    const size_t at = text.Text.find(U"Hafen");
    TTextBox hit = boxes[at];
    hit.Right = boxes[at + 4].Right;
    int tinted = 0, outside = 0;
    for (int y = 0; y < shot.Height; y++)
      for (int x = 0; x < shot.Width; x++) {
        const uint32_t p = shot.Data[size_t(y) * shot.Width + x] & 0xFFFFFF;
        // The current hit's marker: orange over white paper.
        const bool marked = p == MarkCurrent;
        const bool inside = x >= std::floor(hit.Left * scale) && x < std::ceil(hit.Right * scale) &&
                            y >= std::floor(hit.Top * scale) && y < std::ceil(hit.Bottom * scale);
        if (marked && inside) tinted++;
        if (marked && !inside) outside++;
      }
    EXPECT_GT(tinted, 0);
    EXPECT_EQ(outside, 0) << "marked pixels outside the hit";
    Reader.reset();
  }
}

TEST_F(ReaderFindTest, CopyPutsTheSpreadOrTheSelectionOnTheClipboard) {
  TQuorlin &r = OpenWith("find copy");
  Key(VK_DOWN); // pages 1 and 2
  Chord(VK_CONTROL, 'C');
  const std::string spread = BookPagesText(*r.Book, 1, 2, TextRulesOf(r.Book->Entries)).Utf8();
  EXPECT_EQ(spread, "page 1\n\nDie Stra\xC3\x9F" "e am Hafen");
  EXPECT_EQ(hl::ClipboardText(), "page 1\r\n\r\nDie Stra\xC3\x9F" "e am Hafen");
  // Shift+drag from inside the left page across the spine into the right one.
  const TPageText left = BookPageText(*r.Book, 1, TextRulesOf(r.Book->Entries));
  SetActiveSurface(r.Surface());
  const std::vector<TTextBox> lb = PageTextBoxes(r.Book->PageAt(1), left, PageLeftOnView(*r.Book, 1),
                                                 r.Book->Header.TopMargin, r.Book->ColumnWidth());
  const TPageText right = BookPageText(*r.Book, 2, TextRulesOf(r.Book->Entries));
  const std::vector<TTextBox> rb = PageTextBoxes(r.Book->PageAt(2), right, PageLeftOnView(*r.Book, 2),
                                                 r.Book->Header.TopMargin, r.Book->ColumnWidth());
  const int left0 = r.Left();
  Send(WM_KEYDOWN, VK_SHIFT);
  Press(lb[2].Left + 1, (lb[2].Top + lb[2].Bottom) / 2);          // before "g" of "page"
  MoveTo(rb[7].Right - 1, (rb[7].Top + rb[7].Bottom) / 2);        // after "a" of "Straße"
  Release(rb[7].Right - 1, (rb[7].Top + rb[7].Bottom) / 2);
  Send(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(r.Left(), left0) << "a Shift+drag selects; it does not move the window";
  EXPECT_TRUE(r.Selection->HasSelection());
  Chord(VK_CONTROL, 'C');
  EXPECT_EQ(hl::ClipboardText(), "ge 1\r\n\r\nDie Stra");
  // The selection is marked.
  const hl::Pixels shot = Shot();
  int marked = 0;
  for (uint32_t p : shot.Data) marked += (p & 0xFFFFFF) == MarkSelection;
  EXPECT_GT(marked, 0);
  // A plain press on the page clears it.
  Press(300, 300);
  Release(300, 300);
  EXPECT_FALSE(r.Selection->HasSelection());
}

} // namespace
