// What a screen reader finds in the reader window and its message boxes:
// the document with its title and the pages shown, the pages' text, links
// and controls with their default actions (run through the window's own
// loop, as a screen reader's request arrives), the slider, and the hint and
// end message as dialogs. A page that cannot be read gives an error text.
#include "app/readeraccess.h"
#include "app/uitexts.h"
#include "reader_fixture.h"

#include <string>

namespace hl = readertest::hl;
using readertest::PressKey;
using readertest::ReaderFixture;

namespace {

// Checks the tree of nodes that the reader and its message boxes offer to a screen reader. A test
// opens a book, moves through it, and reads the tree again through Tree() and Node(), because
// names, values and states follow the current view. Actions go the other way: Act posts a node's
// id to the window and pumps the loop, so that the book, history or focus can be checked
// afterwards. An action that opens a message box does not return until the box is answered, so its
// script must be in place beforehand.
constexpr UINT AccessAction = 0x8000 + 0x131; // what the platform posts for a screen reader's action

class ReaderAccessTest : public ReaderFixture {
protected:
  const TAccTree &Tree() { return Reader->Access->AccessibleTree(); }
  // Throws for an id the tree lacks, which ends the test with that id in the message. Tests that
  // expect a node to be missing call Tree().Find and compare with nullptr.
  const TAccNode &Node(int32_t id) {
    const TAccNode *n = Tree().Find(id);
    if (!n) throw std::runtime_error("no node " + std::to_string(id));
    return *n;
  }
  // As a screen reader asks: posted to the window, run from its loop.
  void Act(int32_t id) {
    // The node's id travels in the first message parameter; the window runs that node's default
    // action when Pump delivers the message.
    PostMessageA(Reader->Handle, AccessAction, static_cast<WPARAM>(id), 0);
    Pump();
  }
  // Keeps the order of the children, and throws if a child's id leads to no node.
  std::vector<std::string> ChildNames(const TAccNode &n) {
    std::vector<std::string> names;
    for (int32_t c : n.Children) names.push_back(Node(c).Name);
    return names;
  }
};

// Book positions count from 0 and the texts shown to the user from 1, so GoTo(5) gives "Pages
// 6–7". The page nodes are named by the text on the page, which in this book is "page 5" for
// position 5.
TEST_F(ReaderAccessTest, DocumentIsNamedByTheTitleAndValuedByThePagesShown) {
  TQuorlin &r = Open();
  const TAccNode &root = Tree().Root();
  EXPECT_EQ(root.Role, TAccRole::Document);
  EXPECT_EQ(root.Name, "Check Book");
  EXPECT_EQ(root.Value, "Page 1 of 20");
  EXPECT_EQ(root.Width, r.Width());
  r.Book->GoTo(5);
  // The literal is split because a hex escape takes in all hex digits that follow: the 7 would
  // otherwise become part of the last escape.
  EXPECT_EQ(Tree().Root().Value, "Pages 6\xE2\x80\x93"
                                 "7 of 20");
  EXPECT_EQ(Node(AccLeftPage).Role, TAccRole::Page);
  EXPECT_EQ(Node(AccLeftPage).Name, "page 5");
  EXPECT_EQ(Node(AccRightPage).Name, "page 6");
  // Each page takes half of the 864 pixel window, so the right one starts at 432.
  EXPECT_EQ(Node(AccLeftPage).Width, 432);
  EXPECT_EQ(Node(AccRightPage).Left, 432);
  EXPECT_EQ(Node(AccSlider).Value, "Page 6 of 20");
  // For a view of two pages the slider stands at the left one, counted from 1.
  EXPECT_EQ(Node(AccSlider).Current, 6);
  EXPECT_EQ(Node(AccSlider).Maximum, 20);
}

TEST_F(ReaderAccessTest, ControlsAreButtonsWhereTheyAreDrawn) {
  TQuorlin &r = Open();
  r.Book->GoTo(5);
  // The order matters as well as the names: pages first, then the controls, with the slider last.
  // Tab follows the same order when the extra keys are on.
  const std::vector<std::string> expected = {"page 5", "page 6", "About this book", "Print", "Back", "Close",
                                             "Minimise", "Next page", "Previous page", "Page"};
  EXPECT_EQ(ChildNames(Tree().Root()), expected);
  for (int32_t id : {AccAbout, AccPrint, AccBack, AccClose, AccMinimise, AccNextPage, AccPreviousPage}) {
    EXPECT_EQ(Node(id).Role, TAccRole::Button) << id;
    EXPECT_EQ(Node(id).DefaultAction, "Press") << id;
    // Each lies over its own control in the click map.
    const TAccNode &n = Node(id);
    // The corner controls are triangles that widen downwards, and the centre of their box falls
    // about on the slanted edge. Three pixels above the bottom the middle column is well inside.
    const int32_t x = n.Left + n.Width / 2, y = n.Top + n.Height - 3;
    EXPECT_EQ(Tree().HitTest(x, y), id) << id;
  }
  // GoTo moves without recording a step, so Back stays unavailable until a link is followed.
  EXPECT_TRUE(Node(AccBack).State & AccUnavailable) << "nothing to go back to yet";
  EXPECT_EQ(Node(AccSlider).Role, TAccRole::Slider);
  EXPECT_EQ(Tree().HitTest(r.SliderRect.left + 5, r.SliderRect.top + 20), AccSlider);
}

TEST_F(ReaderAccessTest, WithoutThePrintButtonThereIsNoPrintNode) {
  readertest::TBookOptions o;
  o.PrintButton = 0;
  Open(o);
  EXPECT_EQ(Tree().Find(AccPrint), nullptr);
  // Back moves up into the row that Print otherwise takes.
  EXPECT_EQ(Node(AccBack).Top, 54) << "right under the logo";
}

TEST_F(ReaderAccessTest, DefaultActionsDoWhatAClickDoes) {
  TQuorlin &r = Open();
  r.Book->GoTo(5);
  // A view of two pages turns by two, from 5 to 7.
  Act(AccNextPage);
  EXPECT_EQ(r.Book->Current, 7);
  EXPECT_EQ(Tree().Root().Value, "Pages 8\xE2\x80\x93"
                                 "9 of 20");
  EXPECT_EQ(Node(AccLeftPage).Name, "page 7");
  Act(AccPreviousPage);
  EXPECT_EQ(r.Book->Current, 5);
  Act(AccMinimise);
  EXPECT_TRUE(IsIconic(r.Handle));
  // The window is restored so that the remaining steps run on a normal window.
  ShowWindow(r.Handle, SW_RESTORE);
  Pump();
  // The slider takes a page number.
  EXPECT_TRUE(r.Access->SetCurrentValue(AccSlider, 16));
  EXPECT_EQ(r.Book->Current, 15);
  EXPECT_FALSE(r.Access->SetCurrentValue(AccLeftPage, 3));
  // Comes last because it ends the reader; the object itself stays valid, so Closing can still be
  // read.
  Act(AccClose);
  EXPECT_TRUE(r.Closing);
}

TEST_F(ReaderAccessTest, LinksOfAPageAreFollowedByTheirAction) {
  TQuorlin &r = Open();
  r.Book->GoTo(3); // page 3 links to the anchor on page 15, page 4 outside
  const TAccNode &left = Node(AccLeftPage);
  ASSERT_EQ(left.Children.size(), 1u);
  // A copy, so its fields stay as read while later calls ask for the tree again and the jump
  // changes the view.
  const TAccNode link = Node(left.Children[0]);
  EXPECT_EQ(link.Role, TAccRole::Link);
  EXPECT_EQ(link.Name, "go to the target");
  EXPECT_EQ(link.Value, "#target");
  EXPECT_EQ(link.DefaultAction, "Jump");
  EXPECT_EQ(Tree().HitTest(link.Left + 2, link.Top + 2), link.Id);
  const TAccNode &right = Node(AccRightPage);
  ASSERT_EQ(right.Children.size(), 1u);
  EXPECT_EQ(Node(right.Children[0]).Name, "outside");
  EXPECT_EQ(Node(right.Children[0]).Value, "mailto:someone@example.org?subject=a%20b");

  Act(link.Id);
  EXPECT_EQ(r.Book->Current, 15);
  // Following the link recorded where it started, so Back is available now and returns to 3.
  EXPECT_FALSE(Node(AccBack).State & AccUnavailable);
  Act(AccBack);
  EXPECT_EQ(r.Book->Current, 3);
}

TEST_F(ReaderAccessTest, TheFocusRestsOnThePageAndMovesToAControl) {
  TQuorlin &r = Open();
  r.Book->GoTo(5);
  EXPECT_EQ(Tree().Focus, AccLeftPage) << "screen readers read the focused page out";
  EXPECT_TRUE(Node(AccLeftPage).State & AccFocused);
  EXPECT_FALSE(Tree().Root().State & AccFocused);
  // The focus can only rest on a node of the current view, so it must be moved when that node
  // disappears.
  EXPECT_TRUE(r.Access->TakeFocus(AccRightPage));
  // A single page has no right page: the focus goes back to the left one.
  r.Book->GoTo(0);
  EXPECT_EQ(Tree().Focus, AccLeftPage);
  EXPECT_TRUE(r.Access->TakeFocus(AccNextPage));
  EXPECT_TRUE(Node(AccNextPage).State & AccFocused);
  r.Book->GoTo(19);
  EXPECT_EQ(Tree().Focus, AccNextPage) << "the last view still has the next corner";
  EXPECT_TRUE(r.Access->TakeFocus(AccPreviousPage));
  r.Book->GoTo(0);
  EXPECT_TRUE(Node(AccPreviousPage).State & AccUnavailable) << "nothing before the cover";
  // An id that belongs to no node is refused.
  EXPECT_FALSE(r.Access->TakeFocus(12345));
}

TEST_F(ReaderAccessTest, TheEndMessageIsADialogWithItsTextAndButton) {
  TQuorlin &r = Open();
  r.Book->GoTo(19);
  std::string name, text, button;
  // Starts as a role the box must not have, so the check fails if the script never ran.
  TAccRole role = TAccRole::Text;
  // The box is gone by the time Act returns, so its texts are copied out while it is open. In a
  // message box node 1 is the text and node 2 the button.
  Script({[&] {
    THelpWin *box = ActiveBox();
    ASSERT_NE(box, nullptr);
    const TAccTree &t = box->Access->AccessibleTree();
    role = t.Root().Role;
    name = t.Root().Name;
    text = t.Find(1)->Name;
    button = t.Find(2)->Name;
    // The button's action is a click on it, run from the box's loop.
    PostMessageA(box->Handle, AccessAction, 2, 0);
  }});
  Act(AccNextPage);
  EXPECT_EQ(role, TAccRole::Dialog);
  EXPECT_EQ(name, "THE END");
  EXPECT_EQ(text, "THE END");
  EXPECT_EQ(button, "Ok");
  // Asking for the next page on the last one shows the message and leaves the position alone.
  EXPECT_EQ(r.Book->Current, 19);
}

TEST_F(ReaderAccessTest, TheFirstLaunchHintIsADialog) {
  // A registry file that does not exist yet makes this a first launch. It must be set before the
  // reader is constructed, as the hint appears during construction.
  setenv("QUORLIN_REGISTRY", Home.File("fresh-registry").c_str(), 1);
  SetBookSourceOverride(WriteBook(readertest::MakeBook({})));
  std::vector<std::string> seen;
  // The hook is called both before the hint appears and while it is open, so it looks for the box
  // each time instead of following a fixed script. Checking that seen is empty makes it answer
  // only once.
  hl::SetIdleHook([&] {
    if (THelpWin *box = ActiveBox()) {
      if (!box->Buttons.empty() && seen.empty()) {
        const TAccTree &t = box->Access->AccessibleTree();
        seen = {t.Root().Name, t.Find(1)->Name, t.Find(2)->Name, t.Find(2)->DefaultAction};
        PostMessageA(box->Handle, AccessAction, 2, 0);
        return true;
      }
    }
    // With no box to answer, the display's clock is moved on so that timed waits can end;
    // returning true tells the loop that something was done.
    hl::AdvanceTime(10);
    return true;
  });
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  const std::vector<std::string> expected = {"Hello", "Welcome!", "Continue", "Press"};
  EXPECT_EQ(seen, expected);
}

TEST_F(ReaderAccessTest, AnUnreadablePageGivesAnErrorTextAndTheReaderGoesOn) {
  TBookContent b = readertest::MakeBook({});
  // The length is given explicitly: three control bytes and eleven characters make 14.
  b.Pages[10] = std::string("\x01\x02\x03 not a page", 14);
  SetBookSourceOverride(WriteBook(b));
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  Reader->Show();
  Pump();
  const std::string text = AccessiblePageText(*Reader->Book, 10);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(text.rfind("This page cannot be read: ", 0), 0u) << text;
  EXPECT_EQ(AccessiblePageText(*Reader->Book, 9), "page 9");
  EXPECT_EQ(Tree().Root().Value, "Page 1 of 20");
}

// The book's texts are stored in its own code page, 1252, and reach the tree as UTF-8: byte 96
// becomes the three bytes of the dash and E4 becomes C3 A4. A text the book does not supply, such
// as the one for Close, stays English.
TEST_F(ReaderAccessTest, InterfaceTextsOfTheBookReplaceTheEnglish) {
  TBookContent b = readertest::MakeBook({});
  // Replaces the first entry of the test book, which holds the interface texts. Keys and texts
  // pair up by position; %1, %2 and %3 stand for the first page, the last page and the page count.
  b.Entries[0].second = EncodeLocale({"dlg_ok", "msg_accesspages", "btn_accessnextpage"},
                                     {"Ok", "Seiten %1\x96%2 von %3", "N\xE4" "chste Seite"});
  b.Entries.push_back({"codepage", "1252"});
  SetBookSourceOverride(WriteBook(b));
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  Reader->Show();
  Pump();
  Reader->Book->GoTo(1);
  EXPECT_EQ(Tree().Root().Value, "Seiten 2\xE2\x80\x93"
                                 "3 von 20");
  EXPECT_EQ(Node(AccNextPage).Name, "N\xC3\xA4" "chste Seite");
  EXPECT_EQ(Node(AccClose).Name, "Close");
}

} // namespace

namespace {

TEST_F(ReaderAccessTest, TabMovesTheFocusThroughTheControlsOnlyWithTheExtraKeys) {
  {
    TQuorlin &r = Open();
    r.Book->GoTo(5);
    Key(VK_TAB);
    EXPECT_EQ(Tree().Focus, AccLeftPage) << "the plain reader: Tab does nothing";
    // Frees the first reader before a second is made; the inner scope keeps its reference from
    // being used afterwards.
    Reader.reset();
  }
  TBookContent b = readertest::MakeBook({});
  b.Entries.push_back({"reader_features", "keys"});
  SetBookSourceOverride(WriteBook(b));
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  Reader->Show();
  Pump();
  TQuorlin &r = *Reader.get();
  r.Book->GoTo(5);
  Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccRightPage);
  Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccAbout);
  Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccPrint);
  Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccClose) << "Back has nothing to go back to";
  // Shift is held by sending its press and release around the Tab, which makes the focus go
  // backwards. It skips Back in this direction too.
  Send(WM_KEYDOWN, VK_SHIFT);
  Key(VK_TAB);
  Send(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(Tree().Focus, AccPrint);
  // From Print the four steps are Close, Minimise, Next page and Previous page.
  for (int i = 0; i < 4; i++) Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccPreviousPage);
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 3) << "Enter pressed the focused previous-page button";
  // The first Tab reaches the slider, the last control, and the second wraps round to the left
  // page.
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(Tree().Focus, AccLeftPage) << "round to the first page";
  Key(VK_RETURN);
  EXPECT_EQ(r.Book->Current, 5) << "on a page Enter turns the page as ever";
}

} // namespace

namespace {

TEST_F(ReaderAccessTest, AnOpenPanelIsADialogWithItsRows) {
  TBookContent b = readertest::MakeBook({});
  // Several extras are switched on by one entry, with their words separated by spaces.
  b.Entries.push_back({"reader_features", "help goto"});
  SetBookSourceOverride(WriteBook(b));
  Reader = TWinPtr<TQuorlin>(new TQuorlin());
  Reader->Show();
  Pump();
  TQuorlin &r = *Reader.get();
  r.Book->GoTo(5);
  EXPECT_EQ(Tree().Find(AccPanel), nullptr);
  Key(VK_F1);
  ASSERT_TRUE(r.Extras->PanelOpen());
  const TAccNode &panel = Node(AccPanel);
  EXPECT_EQ(panel.Role, TAccRole::Dialog);
  EXPECT_FALSE(panel.Name.empty());
  ASSERT_GT(panel.Children.size(), 3u);
  bool listsDown = false;
  // Looks through all rows rather than at a fixed one, so the order of the key list may change.
  for (int32_t c : panel.Children) listsDown = listsDown || Node(c).Name.find("Down") != std::string::npos;
  EXPECT_TRUE(listsDown) << "the key list names the keys";
  Key(VK_ESCAPE);
  EXPECT_FALSE(r.Extras->PanelOpen());
  // Closing the panel takes its node out of the tree and gives the focus back to the page.
  EXPECT_EQ(Tree().Find(AccPanel), nullptr);
  EXPECT_EQ(Tree().Focus, AccLeftPage);

  // The page field shows what is typed; Enter goes there.
  Send(WM_KEYDOWN, VK_CONTROL);
  Key('G');
  Send(WM_KEYUP, VK_CONTROL);
  ASSERT_TRUE(r.Extras->PanelOpen());
  Key('9');
  bool field = false;
  // The typed text appears as the name of one of the panel's nodes, so each key press must show up
  // when the tree is read again.
  for (int32_t c : Node(AccPanel).Children) field = field || Node(c).Name == "9";
  EXPECT_TRUE(field);
  Key(VK_RETURN);
  EXPECT_FALSE(r.Extras->PanelOpen());
  // Only checks that the reader has moved away from position 5, not where it arrives.
  EXPECT_NE(r.Book->Current, 5);
}

} // namespace
