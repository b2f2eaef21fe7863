// Link targets outside the book: web and mail addresses are opened, a click
// on anything else (programs, scripts, files, other schemes) is ignored.
#include "app/linktargets.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace hl = readertest::hl;

namespace {

// Checks the link filter twice: directly on a table of strings, and through real clicks in an open
// reader. The direct test calls IsOpenableLink. The click test builds a book around each target
// and compares what the headless display recorded as opened.
TEST(LinkTargets, OnlyWebAndMailAddressesAreOpened) {
  // The scheme must match whole and from the first character, in either case; blanks and control
  // characters reject the address. The NUL case gives its length, 20, because a plain C string
  // would end before the NUL and lose it.
  struct Case {
    std::string Target;
    bool Opened;
  } cases[] = {
      {"http://example.org/x", true},
      {"https://example.org/a?b=c#d", true},
      {"mailto:someone@example.org?subject=a%20b", true},
      {"HTTP://EXAMPLE.ORG", true},
      {"MailTo:a@b", true},
      {"hTtPs://x", true},
      {"C:\\windows\\notepad.exe", false},
      {"/usr/bin/xmessage", false},
      {"file:///tmp/evil.sh", false},
      {"javascript:alert(1)", false},
      {"\\\\server\\share\\evil.exe", false},
      {"notepad.exe", false},
      {"ftp://example.org/", false},
      {"httpx://example.org", false},
      {"http", false},
      {"", false},
      {" http://example.org", false},
      {"http://example.org/a b", false},
      {"mailto:someone@example.org?subject=a b", false},
      {"http://example.org/\t", false},
      {"http://example.org/\n--new-window", false},
      {std::string("http://example.org/\0x", 20), false},
      {"http://example.org/\x7f", false},
      {"https://example.org/\xe9t\xe9", true}, // bytes of the book's code page are no control characters
  };
  for (const Case &c : cases) EXPECT_EQ(IsOpenableLink(c.Target), c.Opened) << c.Target;
}

// How a refused target is shown in the message window, which neither wraps
// nor clips: two lines of at most 56 characters, control characters as "?".
TEST(LinkTargets, ARefusedTargetIsShownInTwoLinesAtMost) {
  const std::string long60(60, 'a'), long200(200, 'b');
  struct Case {
    std::string Target, Shown;
  } cases[] = {
      {"C:\\windows\\notepad.exe", "C:\\windows\\notepad.exe"},
      {long60, std::string(56, 'a') + "\r\n" + std::string(4, 'a')},
      {long200, std::string(56, 'b') + "\r\n" + std::string(53, 'b') + "..."},
      {"file:///a\r\nb\tc", "file:///a??b?c"},
  };
  for (const Case &c : cases) EXPECT_EQ(TargetLines(c.Target), c.Shown) << c.Target;
}

// The reader on the headless display: a click on the book's outside link.
class OutsideLinks : public readertest::ReaderFixture {};

TEST_F(OutsideLinks, AClickOpensOnlyAllowedTargets) {
  for (auto [target, opened] : {std::pair<std::string, bool>{"https://example.org/book", true},
                                {"C:\\windows\\notepad.exe", false},
                                {"file:///usr/bin/xmessage", false},
                                {"javascript:alert(1)", false},
                                {"/usr/bin/xmessage", false}}) {
    SCOPED_TRACE(target);
    readertest::TBookOptions o;
    o.OutsideLink = target;
    SavePage("4");
    TQuorlin &r = Open(o);
    const size_t before = hl::OpenedTargets().size();
    const POINT p = LinkPixel(432);
    AnswerBoxes();
    Send(WM_LBUTTONDOWN, 0, MAKELONG(p.x, p.y));
    Send(WM_LBUTTONUP, 0, MAKELONG(p.x, p.y));
    hl::SetIdleHook(nullptr);
    const std::vector<std::string> all = hl::OpenedTargets();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(before), all.end()),
              opened ? std::vector<std::string>{target} : std::vector<std::string>{});
    // A target the reader will not open is named in a box, not dropped unseen.
    if (opened) EXPECT_TRUE(Boxes.empty());
    else EXPECT_EQ(Boxes, std::vector<std::string>{"The reader does not open this link:\r\n" + target});
    Boxes.clear();
    EXPECT_EQ(r.Book->Current, 3) << "the click moves nowhere";
    EXPECT_TRUE(r.History.empty());
    Reader.reset();
  }
}

} // namespace
