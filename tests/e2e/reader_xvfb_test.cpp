// The Linux reader program on a real X server (Xvfb) through SDL2, driven
// with xdotool: first start with its hint, page turns by key, printing by
// the print button into a PDF, closing with F4, the page kept for next time.
#include "hostile_links.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Paths go through here before they are pasted into a shell command or script, so that a space in
// the build or temporary folder does not split one argument into two.
std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

// The checks are chained with &&, so a single missing program makes the whole command fail and the
// calling test skip. The import and compare programs are the ImageMagick ones that the script's
// showing helper relies on. xprop is not looked for here; the test that needs it asks for it
// separately.
bool HaveTools() {
  return testsupport::RunCommand("command -v xvfb-run && command -v xdotool && command -v pdfinfo && command -v import && "
                                 "command -v compare") == 0;
}

// A file that cannot be opened gives an empty string instead of an error. Tests may therefore read
// a log or settings file that the reader did not create, and a check that some text is absent also
// holds for a missing file.
std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a shell script on a fresh X server with the reader's settings file,
// the sample book and an unattended printer in dir.
int RunOnXvfb(const testsupport::TempDir &dir, const std::string &script, std::string *out, int screenWidth = 1280,
              int screenHeight = 1024) {
  // The programs lie in this folder and the sample book one level above it, hence the
  // "/../book.bin" here and in the tests.
  const std::string bin = testsupport::BinDir();
  // Under the leak checker: the session bus library SDL loads keeps a buffer.
  std::ofstream(dir.File("lsan.supp")) << "leak:libdbus-1.so\n";
  // The file is a temporary stream, closed at the end of this statement, so the script is complete
  // on disk before bash starts it. The test's own script comes after the settings and helpers and
  // can replace them, as the damaged page test does with BOOK and the link test with
  // QUORLIN_OPENER. Under set -u a misspelt variable stops the script instead of expanding to
  // nothing.
  std::ofstream(dir.File("run.sh")) << "set -u\n"
                                    << "DIR=" << Quote(dir.Path()) << "\n"
                                    << "export QUORLIN_REGISTRY=\"$DIR/registry\"\n"
                                    << "export QUORLIN_DISPLAY=sdl QUORLIN_OPENER=/bin/true\n"
                                    << "export LSAN_OPTIONS=suppressions=\"$DIR/lsan.supp\"\n"
                                    << "export QUORLIN_PRINT_TO_PDF=\"$DIR/out.pdf\"\n"
                                    << "READER=" << Quote(bin + "/quorlin") << "\n"
                                    << "TOOL=" << Quote(bin + "/quorlin-book") << "\n"
                                    << "BOOK=" << Quote(bin + "/../book.bin") << "\n"
                                    << R"SH(
# Every wait polls for its condition, up to a minute, so a loaded machine
# only makes the run slower; a wait that runs out says "FAIL:" and what.
waitfor() {
  local end=$((SECONDS + 60))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}
shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! shown "$1"; }
window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
# Without a window manager nobody moves the keyboard focus.
focused() {
  local w
  w=$(window "$1")
  [ -n "$w" ] && xdotool windowfocus --sync "$w" >/dev/null 2>&1 && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ]
}
wide() { xdotool search --onlyvisible --name ' - quorlin$' getwindowgeometry --shell 2>/dev/null | sed -n 's/^WIDTH=//p'; }
# The reader window shows, pixel for pixel, the view of page N as the tool
# renders it: any page turn is over and no control is faded in.
showing() {
  local w
  w=$(window ' - quorlin$')
  [ -n "$w" ] && import -window "$w" "$DIR/screen.png" 2>/dev/null &&
    compare -metric AE "$DIR/screen.png" "$DIR/view-$1.png" null: 2>/dev/null
}
ended() { ! kill -0 "$1" 2>/dev/null; }
# answered PID: the program has ended; until then an error window (the
# system's box or the reader's own) is answered once seen.
answered() {
  ended "$1" && return 0
  local box
  box=$(window '^Quorlin$')
  [ -n "$box" ] && { echo "error window shown"; xdotool windowfocus $box key Return >/dev/null 2>&1; }
  return 1
}
# views N...: the tool's pictures of the views of $BOOK holding pages N.
views() {
  for n; do "$TOOL" render "$BOOK" --page $n -o "$DIR/view-$n.png" >/dev/null || echo "FAIL: no view of page $n"; done
}
# finish PID NAME [CONDITION]: the reader has closed by itself (or is
# stopped); its exit code.
finish() {
  waitfor ${3:-ended} "$1" || { echo "$2 still running"; kill "$1"; }
  wait "$1"
  echo "$2 $?"
}
)SH" << script;
  // Both outputs end up in one string, script output first and error output after it, so a
  // complaint from bash itself also shows in the message of a failed check. The caller must pass a
  // valid out pointer.
  std::string err;
  // The result is the status of the script's last command, not the reader's. The scripts here end
  // with finish, whose last step is an echo, so 0 means that the script ran to its end, even when
  // the reader ended with 1. The reader's own exit code has to be looked up in the printed text.
  const int rc = testsupport::RunCommand(testsupport::XvfbRun(screenWidth, screenHeight) + "bash " + Quote(dir.File("run.sh")),
                                         out, &err);
  *out += err;
  return rc;
}

// Two starts share one settings file in dir: the first shows the hint, goes from the cover over
// spread 1-2 to spread 3-4, prints and closes; the second must come up on the stored spread
// without a key being pressed. The pictures are named after the first page of a view, so views 0,
// 1 and 3 are the cover and the two spreads.
TEST(ReaderOnX, FirstStartTurnPrintCloseAndReopen) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool, pdfinfo or ImageMagick missing";
  // Opened just to learn whether the sample book exists; its contents are not read here.
  std::ifstream book(testsupport::BinDir() + "/../book.bin");
  if (!book) GTEST_SKIP() << "no sample book in the build folder";
  testsupport::TempDir dir;
  std::string out;
  // Each key waits until the right window has the focus and the expected picture is on screen,
  // because a key sent during a page turn or to another window would make the later steps
  // meaningless. The window's position is fetched again right before the print button is clicked,
  // since the click is given in screen coordinates. The print range is set for the first start
  // alone.
  const int rc = RunOnXvfb(dir, R"SH(
views 0 1 3
# The pointer away from where the reader opens: the controls stay hidden.
xdotool mousemove 0 0
QUORLIN_PRINT_RANGE=1-4 "$READER" "$BOOK" >"$DIR/reader.txt" 2>&1 &
PID=$!
# The information window while the book loads, then the hint; the reader after it.
waitfor shown 'Congratulations!' || echo "FAIL: no hint"
waitfor focused 'Congratulations!' || echo "FAIL: no focus on the hint"
xdotool key Return
waitfor shown ' - quorlin$' || echo "FAIL: no reader window"
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
waitfor showing 0 || echo "FAIL: not the cover"
echo "cover width $(wide)"
xdotool key Down
waitfor showing 1 || echo "FAIL: not the first spread"
xdotool key Down
waitfor showing 3 || echo "FAIL: not the second spread"
echo "spread width $(wide)"
eval "$(xdotool search --onlyvisible --name ' - quorlin$' getwindowgeometry --shell)"
xdotool mousemove $((X + 10)) $((Y + 60)) click 1
# Printing ends with its message; Enter answers it.
waitfor shown 'Printing completed' || echo "FAIL: no printing message"
waitfor focused 'Printing completed' || echo "FAIL: no focus on the printing message"
xdotool key Return
waitfor gone 'Printing completed' || echo "FAIL: printing message stays"
waitfor focused ' - quorlin$' || echo "FAIL: no focus after printing"
xdotool key F4
finish $PID exit
# The second start: no hint, straight to the saved spread.
xdotool mousemove 0 0
"$READER" "$BOOK" >"$DIR/reader2.txt" 2>&1 &
PID=$!
waitfor shown ' - quorlin$' || echo "FAIL: no reader window"
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
waitfor showing 3 || echo "FAIL: not the saved spread"
echo "second start width $(wide)"
xdotool key F4
finish $PID "second exit"
)SH",
                           &out);
  // What the reader printed in both starts is gathered for the failure messages; no check looks
  // into it.
  const std::string said = "\nfirst start said:\n" + ReadText(dir.File("reader.txt")) + "\nsecond start said:\n" +
                           ReadText(dir.File("reader2.txt"));
  EXPECT_EQ(rc, 0) << out << said;
  // The window fits the view: the cover is one page of 432 pixels, a spread two of them, 2 x 432 =
  // 864.
  EXPECT_NE(out.find("cover width 432"), std::string::npos) << out << said;
  EXPECT_NE(out.find("spread width 864"), std::string::npos) << out << said;
  // The leading line break ties this to the first start's line. Without it, "second exit 0" would
  // satisfy the search as well.
  EXPECT_NE(out.find("\nexit 0"), std::string::npos) << out << said;
  // A start on the cover would report 432 here, so 864 shows that a spread came up.
  EXPECT_NE(out.find("second start width 864"), std::string::npos) << "no hint, the saved spread\n" << out << said;
  EXPECT_NE(out.find("second exit 0"), std::string::npos) << out << said;
  EXPECT_EQ(out.find("FAIL:"), std::string::npos) << "every wait met its condition\n" << out << said;
  const std::string registry = ReadText(dir.File("registry"));
  // The stored number is the left page of the spread: two Down keys lead from 0 to 1 to 3, so
  // spread 3-4 is kept as 3.
  EXPECT_NE(registry.find(":LastViewedPage :3"), std::string::npos) << registry;
  EXPECT_NE(registry.find(":FirstLaunch :True"), std::string::npos) << registry;
  std::string info;
  testsupport::RunCommand("pdfinfo " + Quote(dir.File("out.pdf")), &info);
  // Pages 1 to 4: two spreads, on the default A4 sheet turned for the wide spread.
  EXPECT_NE(info.find("\nPages:           2\n"), std::string::npos) << info;
  // The size in points is 1123 x 794 pixels at 96 per inch, times 0.75: 842.25 x 595.5. That is A4
  // in whole pixels, with the long side across.
  EXPECT_NE(info.find("\nPage size:       842.25 x 595.5 pts"), std::string::npos) << info;
}

// The script's unseen helper is the condition that finish polls. It reports a reader window if one
// is up, then passes on the result of answered, which presses Return in the error box and succeeds
// once the process has ended. If that takes over a minute, finish prints "still running" and kills
// the reader.
TEST(ReaderOnX, DamagedBookEndsWithAnErrorAndNoReaderWindow) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool, pdfinfo or ImageMagick missing";
  testsupport::TempDir dir;
  std::vector<uint8_t> book = testsupport::ReadFileBytes(testsupport::BinDir() + "/../book.bin");
  // The limit also guarantees that the resize below shortens the book; on a smaller one it could
  // append zero bytes instead of cutting entries off.
  if (book.size() < 4000) GTEST_SKIP() << "no sample book in the build folder";
  book.resize(3000); // the header whole, the entries cut short
  testsupport::WriteFileBytes(dir.File("bad.bin"), book);
  std::string out;
  // The raw string begins with a line break, which ends the BAD assignment and puts the reader's
  // command on a line of its own.
  const int rc = RunOnXvfb(dir, "BAD=" + Quote(dir.File("bad.bin")) + R"SH(
"$READER" "$BAD" >"$DIR/reader.txt" 2>&1 &
PID=$!
# The error shows in a window, which is answered; the reader window never shows.
unseen() { shown ' - quorlin$' && echo "reader window shown"; answered "$1"; }
finish $PID exit unseen
)SH",
                           &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("exit 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("reader window shown"), std::string::npos) << out;
  // This line is printed by answered when it finds a window titled exactly "Quorlin", so it proves
  // that a box was on screen and not merely that the process failed.
  EXPECT_NE(out.find("error window shown"), std::string::npos) << "the error must be seen, not only logged\n" << out;
  EXPECT_EQ(out.find("still running"), std::string::npos) << out;
  const std::string said = ReadText(dir.File("reader.txt"));
  // The box carries the message, so an empty log is accepted; if anything was printed, it has to
  // include this phrase.
  EXPECT_TRUE(said.empty() || said.find("cannot be shown") != std::string::npos) << said;
  // Holds as well when no settings file was written at all.
  EXPECT_EQ(ReadText(dir.File("registry")).find("LastViewedPage"), std::string::npos) << "nothing saved";
}

// A Linux reader program whose appended book resources are damaged, started
// on its own or handed to the reader: an error box says so (not only a line
// on stderr), and no other book opens in its place.
TEST(ReaderOnX, AProgramWithDamagedResourcesEndsWithAnErrorBox) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool, pdfinfo or ImageMagick missing";
  testsupport::TempDir dir;
  const std::string bin = testsupport::BinDir();
  const std::string program = dir.File("book-program");
  // Packing builds a real program from the sample book and the reader, so the damage below is the
  // one thing wrong with it. If packing fails there is nothing to test, hence ASSERT.
  ASSERT_EQ(testsupport::RunCommand(Quote(bin + "/quorlin-book") + " pack " + Quote(bin + "/../book.bin") + " -o " +
                                    Quote(program) + " --reader " + Quote(bin + "/quorlin")),
            0);
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(program);
  // The trailer's mark starts 32 bytes before the end and the length follows at 24 before it. The
  // check keeps the unsigned subtraction below from wrapping around on a short file. Four equal
  // bytes give 0xF0F0F0F0 in either byte order.
  ASSERT_GT(bytes.size(), 32u);
  // The trailer's directory length (after its 8-byte mark) pointing outside the file.
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 24 + i] = 0xF0;
  testsupport::WriteFileBytes(program, bytes);
  // The first round starts the file directly, so it must be executable whatever mode the rewritten
  // file was left with.
  testsupport::RunCommand("chmod +x " + Quote(program));
  // Both rounds use the same folder; run.sh and reader.txt are written anew each time, so the
  // checks see the current round's output.
  for (const bool asArgument : {false, true}) {
    SCOPED_TRACE(asArgument ? "handed to the reader" : "started on its own");
    std::string out;
    // $READER is left for the script to expand, while the program's path is filled in here,
    // already quoted.
    const std::string start = asArgument ? "\"$READER\" " + Quote(program) : Quote(program);
    // The run starts in the temporary folder, which holds no book.bin. Should a different book
    // open anyway, unseen would catch it, as it looks for the ending of the window title and not
    // for a particular book.
    const int rc = RunOnXvfb(dir, "cd " + Quote(dir.Path()) + "\n" + start + R"SH( >"$DIR/reader.txt" 2>&1 &
PID=$!
unseen() { shown ' - quorlin$' && echo "reader window shown"; answered "$1"; }
finish $PID exit unseen
)SH",
                             &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("exit 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("reader window shown"), std::string::npos) << out;
    EXPECT_NE(out.find("error window shown"), std::string::npos) << "the error must be seen, not only logged\n" << out;
    // Stricter than for the cut book: here the log must name the damage in addition to the box.
    EXPECT_NE(ReadText(dir.File("reader.txt")).find("damaged"), std::string::npos) << ReadText(dir.File("reader.txt"));
  }
}

// Three starts share one settings file. The first stores spread 1-2, the second opens there and
// fails on turning to page 3, and the third shows whether the failure changed the stored place. If
// page 3 had been stored, the third start would run into the same damage again.
TEST(ReaderOnX, ADamagedPageEndsTheReaderAndTheNextStartOpensAtTheStoredPlace) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool, pdfinfo or ImageMagick missing";
  testsupport::TempDir dir;
  std::vector<uint8_t> book = testsupport::ReadFileBytes(testsupport::BinDir() + "/../book.bin");
  if (book.size() < 4000) GTEST_SKIP() << "no sample book in the build folder";
  // The change is made in the bytes held in memory and written to a copy below, so the sample book
  // that the other tests share stays whole.
  ASSERT_TRUE(testsupport::DamagePageRecord(book, 3)) << "the sample book has no page 3";
  testsupport::WriteFileBytes(dir.File("damaged.bin"), book);
  std::string out;
  // BOOK is replaced by the damaged copy before views runs, so the reader and the tool's reference
  // picture use the same file. Only the picture of page 1 is made, as page 3 is the broken one.
  // Each start has its own log, which keeps the second one's error from being overwritten by the
  // third. The second start is finished with answered, since the process ends only after its error
  // box has been dealt with.
  const int rc = RunOnXvfb(dir, "BOOK=" + Quote(dir.File("damaged.bin")) + R"SH(
views 1
xdotool mousemove 0 0
# First start: past the hint to the spread 1-2, closed there.
"$READER" "$BOOK" >"$DIR/reader1.txt" 2>&1 &
PID=$!
waitfor shown 'Congratulations!' || echo "FAIL: no hint"
waitfor focused 'Congratulations!' || echo "FAIL: no focus on the hint"
xdotool key Return
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
xdotool key Down
waitfor showing 1 || echo "FAIL: no spread"
xdotool key F4
finish $PID "first exit"
# Second start: on to the damaged page 3; the error is answered.
"$READER" "$BOOK" >"$DIR/reader.txt" 2>&1 &
PID=$!
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
waitfor showing 1 || echo "FAIL: not on the stored spread"
xdotool key Down
finish $PID "second exit" answered
# Third start: where the first one ended.
"$READER" "$BOOK" >"$DIR/reader3.txt" 2>&1 &
PID=$!
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
waitfor showing 1 && echo "third start on the spread"
xdotool key F4
finish $PID "third exit"
)SH",
                           &out);
  // Joined to out after the script has ended, so that the messages below show them too.
  out += "\nfirst start said:\n" + ReadText(dir.File("reader1.txt")) + "\nthird start said:\n" +
         ReadText(dir.File("reader3.txt"));
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("FAIL:"), std::string::npos) << "every wait met its condition\n" << out;
  EXPECT_NE(out.find("first exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("second exit 1"), std::string::npos) << out;
  // This wait prints a line on success instead of "FAIL:" on a timeout, so the line itself has to
  // be looked for.
  EXPECT_NE(out.find("third start on the spread"), std::string::npos) << out;
  EXPECT_NE(out.find("third exit 0"), std::string::npos) << out;
  EXPECT_EQ(out.find("still running"), std::string::npos) << out;
  const std::string said = ReadText(dir.File("reader.txt"));
  // Taken from the second start's log: the error must concern the page's data, not some other
  // failure that also ends with 1.
  EXPECT_NE(said.find("page record"), std::string::npos) << said;
  const std::string registry = ReadText(dir.File("registry"));
  // Still the left page of spread 1-2, not the 3 that the second start tried to reach.
  EXPECT_NE(registry.find(":LastViewedPage :1"), std::string::npos) << registry;
}

// Outside links of a book from anywhere: the program path, the script, the
// file: and javascript: addresses are clicked first and never reach the
// opener; the web address clicked last does, as one argument.
TEST(ReaderOnX, OnlyWebAndMailLinksReachTheOpener) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, xdotool, pdfinfo or ImageMagick missing";
  testsupport::TempDir dir;
  // The web address has to stay last. Once it has arrived at the opener, the clicks before it have
  // been dealt with, so anything else passed on would already stand in the recorded file.
  const std::vector<std::string> targets = {"/usr/bin/xmessage", "file://" + dir.File("evil.sh"), "javascript:alert(1)",
                                            "\\\\server\\share\\evil.exe", "evil.sh", "https://example.org/a?b=c"};
  std::ofstream(dir.File("book.bin"), std::ios::binary) << hostile::LinkBook(targets);
  std::string links;
  // The tool prints the links of the rendered page with their rectangles, so the click positions
  // come from the book itself and need no fixed numbers here.
  ASSERT_EQ(testsupport::RunCommand(Quote(testsupport::BinDir() + "/quorlin-book") + " render " + Quote(dir.File("book.bin")) +
                                        " --page 3 -o " + Quote(dir.File("p3.png")) + " --links",
                                    &links),
            0)
      << links;
  // The clicks are built as script text before the X server runs. The window's position is not
  // known yet, so X and Y stay shell variables that the script sets just before this text.
  std::string clicks;
  std::vector<std::string> clicked;
  // Groups 1 to 4 are the corners of the link's rectangle, group 5 its target.
  const std::regex link("\\{\"x1\": ([0-9]+), \"y1\": ([0-9]+), \"x2\": ([0-9]+), \"y2\": ([0-9]+), \"link\": \"([^\"]*)\"\\}");
  for (std::sregex_iterator l(links.begin(), links.end(), link), end; l != end; ++l) {
    // A target beginning with # is not one of those listed above; leaving it out keeps the count
    // below comparable with targets.
    if ((*l)[5].str()[0] == '#') continue;
    // The middle of the rectangle, in pixels from the window's top left corner: x1 = 100 and x2 =
    // 140 give 120, clicked at X + 120. This fits because the script has first checked that the
    // window matches the tool's picture of this page pixel for pixel.
    const int x = (std::stoi((*l)[1]) + std::stoi((*l)[3])) / 2, y = (std::stoi((*l)[2]) + std::stoi((*l)[4])) / 2;
    clicks += "xdotool mousemove $((X + " + std::to_string(x) + ")) $((Y + " + std::to_string(y) +
              ")) sleep 0.3 click 1 sleep 0.3\n";
    // A refused target is named in a box, answered before the next click.
    if ((*l)[5].str().rfind("https:", 0) != 0)
      clicks += "waitfor focused '^The reader does not open this link:$' && echo 'refused box shown'\n"
                "xdotool key Return; waitfor gone '^The reader does not open this link:$' || echo 'FAIL: box stays'\n";
    clicked.push_back((*l)[5]);
  }
  // A link that the expression did not match would otherwise go unclicked, and the absence of its
  // target from the opener's record would prove nothing.
  ASSERT_EQ(clicked.size(), targets.size()) << links;
  std::string out;
  const int rc = RunOnXvfb(dir, "OPENED=" + Quote(dir.File("opened")) + "\n" + R"SH(
printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >>"%s"\n' "$OPENED" >"$OPENED.sh"
chmod +x "$OPENED.sh"
export QUORLIN_OPENER="$OPENED.sh"
BOOK="$DIR/book.bin"
views 1 3
xdotool mousemove 0 0
"$READER" "$BOOK" >"$DIR/reader.txt" 2>&1 &
PID=$!
waitfor shown '^(Welcome!|Hello)$' || echo "FAIL: no hint"
waitfor focused '^(Welcome!|Hello)$' || echo "FAIL: no focus on the hint"
xdotool key Return
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
xdotool key Down
waitfor showing 1 || echo "FAIL: not the first spread"
xdotool key Down
waitfor showing 3 || echo "FAIL: not the second spread"
eval "$(xdotool search --onlyvisible --name ' - quorlin$' getwindowgeometry --shell)"
)SH" + clicks + R"SH(
waitfor grep -q https "$OPENED" 2>/dev/null || echo "FAIL: nothing opened"
waitfor focused ' - quorlin$' || echo "FAIL: no focus at the end"
xdotool key F4
finish $PID exit
)SH",
                           &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out << ReadText(dir.File("reader.txt"));
  EXPECT_EQ(out.find("FAIL:"), std::string::npos) << "every wait met its condition\n" << out << ReadText(dir.File("reader.txt"));
  // Compared whole: a second call would add lines, and an address split into two arguments would
  // start with 2 instead of 1.
  EXPECT_EQ(ReadText(dir.File("opened")), "1\nhttps://example.org/a?b=c\n") << out << links;
  size_t boxes = 0;
  // Searching on from one character past the last hit counts each line once; six targets with one
  // opened make five boxes.
  for (size_t at = out.find("refused box shown"); at != std::string::npos; at = out.find("refused box shown", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, targets.size() - 1) << "a box for every target not opened\n" << out;
}

// The hint is measured at normal size first, so its doubled size is compared with a measured one
// and not a fixed number. The cover and the first spread are compared with the tool's renders at
// scale 2, and a click on the page corner shows that pointer positions are scaled too.
TEST(ReaderOnX, TheDesktopsXftDpiDrawsTheWindowAtItsScale) {
  if (!HaveTools() || testsupport::RunCommand("command -v xprop") != 0)
    GTEST_SKIP() << "xvfb-run, xdotool, xprop, pdfinfo or ImageMagick missing";
  std::ifstream book(testsupport::BinDir() + "/../book.bin");
  if (!book) GTEST_SKIP() << "no sample book in the build folder";
  testsupport::TempDir dir;
  std::string out;
  // The settings file is removed between the starts, as otherwise the hint would not come up a
  // second time. Xft.dpi 192 over the usual 96 gives the factor 2. The screen is made larger than
  // the default 1280 x 1024 because the doubled spread is 1728 x 1100. After the click the pointer
  // goes to 0,0, off the corner, so that its highlight can fade before the picture is compared.
  const int rc = RunOnXvfb(dir, R"SH(
geometry() { xdotool search --onlyvisible --name "$1" getwindowgeometry --shell 2>/dev/null | sed -n 's/^\(WIDTH\|HEIGHT\)=//p' | paste -sd x; }
# At 1 x first, for the hint's size.
xdotool mousemove 0 0
"$READER" "$BOOK" >"$DIR/reader1.txt" 2>&1 &
PID=$!
waitfor shown 'Congratulations!' || echo "FAIL: no hint at 1 x"
echo "hint at 1 x $(geometry 'Congratulations!')"
waitfor focused 'Congratulations!' || echo "FAIL: no focus on the hint"
xdotool key Return
waitfor focused ' - quorlin$' || echo "FAIL: no reader at 1 x"
xdotool key F4
finish $PID "exit at 1 x"
rm -f "$DIR/registry"
# The desktop at 200 %, as its settings or xrdb leave it.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192\nXft.antialias:\t1')"
for n in 0 1 3; do "$TOOL" render "$BOOK" --page $n --scale 2 -o "$DIR/view-$n.png" >/dev/null || echo "FAIL: no view of page $n"; done
"$READER" "$BOOK" >"$DIR/reader.txt" 2>&1 &
PID=$!
waitfor shown 'Congratulations!' || echo "FAIL: no hint"
echo "hint at 2 x $(geometry 'Congratulations!')"
import -window "$(window 'Congratulations!')" "$DIR/hint-2x.png"
waitfor focused 'Congratulations!' || echo "FAIL: no focus on the hint"
xdotool key Return
waitfor shown ' - quorlin$' || echo "FAIL: no reader window"
waitfor focused ' - quorlin$' || echo "FAIL: no focus"
# Pixel for pixel the tool's 2 x render of the cover, then of the first spread.
waitfor showing 0 || echo "FAIL: not the cover at 2 x"
echo "cover $(geometry ' - quorlin$')"
xdotool key Down
waitfor showing 1 || echo "FAIL: not the first spread at 2 x"
echo "spread $(geometry ' - quorlin$')"
cp "$DIR/screen.png" "$DIR/spread-2x.png"
# The next page's corner, pressed at 2 x.
eval "$(xdotool search --onlyvisible --name ' - quorlin$' getwindowgeometry --shell)"
xdotool mousemove $((X + WIDTH - 12)) $((Y + HEIGHT - 6)) click 1 mousemove 0 0
# The corner's highlight fades out to a trace of the last blend: nearly the view.
nearly() {
  import -window "$(window ' - quorlin$')" "$DIR/screen.png" 2>/dev/null &&
    [ "$(compare -metric AE -fuzz 3% "$DIR/screen.png" "$DIR/view-$1.png" null: 2>&1)" = 0 ]
}
waitfor nearly 3 || echo "FAIL: the corner did not turn at 2 x"
xdotool key F4
finish $PID exit
)SH",
                           &out, 2560, 1600);
  const std::string said = "\nthe reader said:\n" + ReadText(dir.File("reader1.txt")) + ReadText(dir.File("reader.txt"));
  EXPECT_EQ(rc, 0) << out << said;
  // The matches point into out, so out must stay unchanged until the sizes have been read from
  // them.
  std::smatch one, two;
  ASSERT_TRUE(std::regex_search(out, one, std::regex("hint at 1 x (\\d+)x(\\d+)"))) << out << said;
  ASSERT_TRUE(std::regex_search(out, two, std::regex("hint at 2 x (\\d+)x(\\d+)"))) << out << said;
  EXPECT_EQ(std::stoi(two[1]), 2 * std::stoi(one[1])) << out;
  EXPECT_EQ(std::stoi(two[2]), 2 * std::stoi(one[2])) << out;
  // Twice the normal sizes: 2 x 432 = 864 for the cover and 2 x 864 = 1728 for the spread, both
  // with the same height.
  EXPECT_NE(out.find("cover 864x1100"), std::string::npos) << out << said;
  EXPECT_NE(out.find("spread 1728x1100"), std::string::npos) << out << said;
  EXPECT_NE(out.find("\nexit 0"), std::string::npos) << out << said;
  EXPECT_EQ(out.find("FAIL:"), std::string::npos) << "every wait met its condition\n" << out << said;
  // With this variable naming a folder, the two pictures are copied out of the temporary one for a
  // look by eye. Failed EXPECT checks above do not prevent the copy, a failed ASSERT does.
  if (const char *keep = std::getenv("QUORLIN_KEEP_SCREENS"))
    testsupport::RunCommand("cp " + Quote(dir.File("hint-2x.png")) + " " + Quote(dir.File("spread-2x.png")) + " " +
                            Quote(keep));
}

} // namespace
