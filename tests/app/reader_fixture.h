// A reader window on the headless display with a small crafted book and a
// private registry file, for the reader_*.cpp checks.
#pragma once

#include "authoring/output/records.h"
#include "app/ReaderClass.h"
#include "app/clicks.h"
#include "app/help.h"
#include "app/regstuff.h"
#include "authoring/output/bookwriter.h"
#include "bookdata/loading.h"
#include "bookdata/uiimages.h"
#include "idle_steps.h"
#include "platform/headless/headless.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/paraclasses.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace readertest {

namespace hl = qplat::headless;

inline constexpr int ScreenW = 1280, ScreenH = 1024;

// These values are positions in the book's style list, so they must follow the order in which
// MakeBook pushes its styles: five placeholders take 0 to 4, then plain text, the anchor link and
// the outside link take 5, 6 and 7.
enum : uint16_t { StyleText = 5, StyleAnchorLink = 6, StyleOutsideLink = 7 };

inline std::string CharStyle(const std::string &link = "", int size = 14) {
  TStyle s(skCharacter);
  s.Font.SetName("Arial");
  s.Font.Size = size;
  s.Font.Color = 0;
  s.Link = link;
  return EncodeStyle(s);
}

// Makes a page of one left-aligned line with one item per byte, so a multi-byte character in the
// text would become several items. The style applies to the whole line, which makes a link page a
// link from its first character to its last.
inline std::string PageOf(const std::string &text, uint16_t style = StyleText) {
  TPage page;
  page.Background = -1;
  auto line = std::make_unique<TLine>(AlignLeft);
  for (char c : text) line->Items.push_back(std::make_unique<TViewItem>(static_cast<uint8_t>(c), style));
  page.Lines.push_back(std::move(line));
  return EncodePageRecord(page);
}

// Two frames: the leaf bowed over the right page, then flat over the left.
inline const char *const SmallTurn = "framecount = 3\r\nduration = 400\r\n"
                                     "frame.0 = 3\r\n0.0 = 440,100\r\n0.1 = 600,140\r\n0.2 = 780,100\r\n"
                                     "frame.1 = 3\r\n1.0 = 440,100\r\n1.1 = 440,200\r\n1.2 = 460,150\r\n"
                                     "frame.2 = 2\r\n2.0 = 440,100\r\n2.1 = 100,100\r\n";

struct TBookOptions {
  int Pages = 20;
  bool TwoPage = true;
  int32_t ViewWidth = 864;
  uint8_t PrintButton = 1;
  int32_t HideInformation = 0;
  std::string Animation = "no"; // "pageturn_animation"
  std::string Anime = SmallTurn;
  std::string Title = "Check Book";
  std::string Author = "R. Checker";
  std::string Publisher = "Test House";
  std::string Edition = "2";
  int FontSize = 14;
  std::string OutsideLink = "mailto:someone@example.org?subject=a%20b";
  bool PrintTexts = true; // the locale carries the printing texts
  bool TurnEntries = true; // "anime", "anix", "anitop", "anibottom" are stored at all
  std::string AniX = "3", AniTop = "0", AniBottom = "0";
  std::string Features;   // "reader_features", stored when not empty
  std::string Outline;    // "outline", stored when not empty
};

// The example geometry: 864 x 550, bottom band 45, in pairs from page 1.
// Page 3 links to the anchor "target" on page 15, page 4 to an outside target.
inline TBookContent MakeBook(const TBookOptions &o) {
  TBookContent b;
  TBookHeader::SetShortText(b.Header.Title, o.Title);
  TBookHeader::SetShortText(b.Header.Author, o.Author);
  TBookHeader::SetShortText(b.Header.Publisher, o.Publisher);
  TBookHeader::SetShortText(b.Header.Edition, o.Edition);
  b.Header.ViewWidth = o.ViewWidth;
  b.Header.ViewHeight = 550;
  b.Header.LeftMargin = 20;
  b.Header.TopMargin = 30;
  // The right page starts half the default width further on than the left one: 864 / 2 + 20 = 452.
  // The number is fixed, so a two-page book of another ViewWidth needs it worked out again.
  b.Header.RightOffset = o.TwoPage ? 452 : 20;
  b.Header.BottomBand = 45;
  b.Header.ImageLevel = 255;
  // Page 0 stands alone as the cover and pairs run 1-2, 3-4 and so on. With the default 20 pages
  // that leaves page 19 alone too, giving 11 views.
  b.Header.FirstSpreadPage = 1;
  b.Header.PrintButton = o.PrintButton;
  b.Header.HideInformation = o.HideInformation;
  // Keys and texts are matched by position, so an entry added to one list needs its partner at the
  // same place in the other.
  strings keys = {"dlg_ok",          "msg_theend",          "msg_about",            "msg_publisher",
                  "msg_information", "msg_congratulations", "msg_congratulations2", "btn_continue"};
  strings texts = {"Ok", "THE END", "About", "Publisher", "Information", "Welcome!", "Hello", "Continue"};
  if (o.PrintTexts) {
    keys.insert(keys.end(), {"msg_printingcompleted", "msg_printingdocumenttitle"});
    texts.insert(texts.end(), {"Printed.", "Check Book print"});
  }
  b.Entries = {{"locale", EncodeLocale(keys, texts)}, {"pageturn_animation", o.Animation}};
  if (o.TurnEntries) {
    b.Entries.push_back({"anime", o.Anime});
    b.Entries.push_back({"anix", o.AniX});
    b.Entries.push_back({"anitop", o.AniTop});
    b.Entries.push_back({"anibottom", o.AniBottom});
  }
  if (!o.Features.empty()) b.Entries.push_back({"reader_features", o.Features});
  if (!o.Outline.empty()) b.Entries.push_back({"outline", o.Outline});
  for (int i = 0; i < o.Pages; i++) {
    if (i == 3) b.Pages.push_back(PageOf("go to the target", StyleAnchorLink));
    else if (i == 4) b.Pages.push_back(PageOf("outside", StyleOutsideLink));
    else b.Pages.push_back(PageOf("page " + std::to_string(i)));
  }
  // Stored whatever the number of pages, so a check that follows the link on page 3 needs a book
  // of at least 16 pages.
  b.Anchors = {{"target", 15}};
  // The ten digit pictures pushed below take positions 0 to 9 in the image list, and a picture put
  // before them would have to move this base. They are identical solid blocks, so pixels cannot
  // tell one digit from another.
  b.Header.DigitBase = 0;
  for (int d = 0; d < 10; ++d) {
    tview digit(6, 9, false);
    digit.FillAll(0x00202020);
    b.Images.push_back(EncodeImageRecord(digit, 9));
  }
  for (uint8_t kind : {skNone, skImage, skImgChar, skNone, skNone}) b.Styles.push_back(EncodeStyle(TStyle(kind)));
  b.Styles.push_back(CharStyle("", o.FontSize));
  b.Styles.push_back(CharStyle("#target", o.FontSize));
  b.Styles.push_back(CharStyle(o.OutsideLink, o.FontSize));
  return b;
}

// A check usually calls SavePage, then Open, then drives the window with Key, Press, Release or
// Tick. Everything runs on the test's own thread: posted input is handled inside Pump, so its
// effects can be checked as soon as the helper returns.
class ReaderFixture : public ::testing::Test {
protected:
  void SetUp() override {
    hl::Enable(ScreenW, ScreenH);
    // Copied into a string at once, because setenv may invalidate the pointer getenv returned. An
    // empty string stands for "not set", and TearDown then removes the variable.
    if (const char *old = std::getenv("QUORLIN_REGISTRY")) SavedRegistry = old;
    setenv("QUORLIN_REGISTRY", Home.File("registry").c_str(), 1);
    CreateInterfaceFont();
    LoadUiImages();
    // Has to follow the setenv above, or the setting would land outside the private registry file.
    WriteSetting("Setup", "FirstLaunch", "True");
  }
  void TearDown() override {
    // The hook goes first because it captures this fixture. The reader is then destroyed while the
    // crafted book and the private registry are still in place, so whatever it does on closing
    // still meets them.
    hl::SetIdleHook(nullptr);
    Reader.reset();
    ClearBookSourceOverride();
    if (SavedRegistry.empty()) unsetenv("QUORLIN_REGISTRY");
    else setenv("QUORLIN_REGISTRY", SavedRegistry.c_str(), 1);
  }

  // Repeats the default Title and Edition of TBookOptions. A check that changes either one must
  // build its own key, or the saved page belongs to another book.
  std::string SavedKey() const { return BookKey("Check Book", "2"); }
  void SavePage(const std::string &page) { WriteSetting(SavedKey(), "LastViewedPage", page); }

  TQuorlin &Open(const TBookOptions &o = {}) {
    Launch(o);
    Pump();
    return *Reader.get();
  }
  // Creates and shows the reader; what it queued on the way stays queued.
  TQuorlin &Launch(const TBookOptions &o) {
    SetBookSourceOverride(WriteBook(MakeBook(o)));
    // The new reader is constructed before the old one is let go, so a check that opens several
    // books in turn calls Reader.reset() between them.
    Reader = TWinPtr<TQuorlin>(new TQuorlin());
    Reader->Show();
    return *Reader.get();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(Reader->Handle, msg, wp, lp); }
  void Key(UINT vk) {
    Send(WM_KEYDOWN, vk);
    Send(WM_KEYUP, vk);
  }
  // Mouse input as the user gives it: screen positions through the queue.
  void MoveTo(int x, int y) {
    // Coordinates are physical pixels from the window's corner, which is read anew on each call
    // because a page change can move the window.
    hl::PostMouseMove(Reader->Left() + x, Reader->Top() + y);
    Pump();
  }
  void Press(int x, int y) {
    hl::PostButton(0, true, Reader->Left() + x, Reader->Top() + y);
    Pump();
  }
  void Release(int x, int y) {
    // When a release opens a message box, Pump does not return until the box is answered, so
    // Script or AnswerBoxes must be set up beforehand.
    hl::PostButton(0, false, Reader->Left() + x, Reader->Top() + y);
    Pump();
  }
  void Tick(int n = 1) {
    // Sent straight to the window, so a fade advances by an exact number of steps without waiting
    // for the clock.
    for (int i = 0; i < n; ++i) Send(WM_TIMER, 1);
  }
  // The first pixel of the page surface (from column x0) where a link lies.
  POINT LinkPixel(int x0 = 0) {
    // Scans row by row, so it finds the topmost link pixel and the leftmost in that row. The
    // result is in layout pixels, which a check at another scale must multiply up before clicking.
    TSurface *s = Reader->Surface();
    for (int y = 0; y < s->SurfaceHeight(); ++y)
      for (int x = x0; x < s->SurfaceWidth(); ++x)
        if (s->HitMap->ValueAt(x, y) != 0) return {x, y};
    ADD_FAILURE() << "no link on the page";
    return {0, 0};
  }
  // Runs whenever a modal loop finds its queue empty; answers boxes.
  void Script(std::vector<std::function<void()>> steps) { RunWhenIdle(Steps, std::move(steps)); }
  // Answers every message box with Enter and notes its text.
  void AnswerBoxes() {
    hl::SetIdleHook([this] {
      if (THelpWin *box = ActiveBox()) {
        // The text is noted before Enter is pressed, since the box may be gone afterwards.
        Boxes.push_back(box->Text);
        PressKey(VK_RETURN);
        return true;
      }
      return false;
    });
  }
  static THelpWin *ActiveBox() {
    // Null when no window is active, since the lookup then yields 0, and also when the active
    // window's owner is not a message box.
    auto *c = reinterpret_cast<TControl *>(GetWindowLongPtrA(GetActiveWindow(), GWLP_USERDATA));
    return c ? dynamic_cast<THelpWin *>(c->Owner) : nullptr;
  }

  // Declared before Reader and so destroyed after it, which keeps the directory there for as long
  // as a reader may use it.
  testsupport::TempDir Home;
  std::string SavedRegistry;
  TWinPtr<TQuorlin> Reader;
  // Kept in the fixture because the steps run from the idle hook, after Script has returned.
  std::deque<std::function<void()>> Steps;
  std::vector<std::string> Boxes;
};

} // namespace readertest
