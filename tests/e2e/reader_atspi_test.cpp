// The Linux reader as Orca meets it: on a fresh X server with its own
// session bus, the reader starts without the AT-SPI bridge; once the test
// turns the desktop's accessibility on (as Orca does), the reader loads the
// bridge and the AT-SPI registry started by the bus serves it: atspi_probe.py reads
// the first-run hint as a dialog and presses its button through its action,
// then reads the reader's document (the book's title, the pages shown), the
// pages' text (equal to "quorlin-book text" of those pages), the buttons and
// the slider, and presses the next-page button: the spread changes and the
// document's description follows.
#include "probe_text.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string Quote(const std::string &s) { return testsupport::ShellQuote(s); }

bool HaveTools() {
  return testsupport::RunCommand("command -v xvfb-run && command -v dbus-run-session && "
                                 "test -x /usr/libexec/at-spi-bus-launcher && /usr/bin/python3 -c 'import dbus'") == 0;
}

std::map<std::string, std::string> Facts(const std::string &out, const std::string &prefix) {
  std::map<std::string, std::string> facts;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    line = line.substr(prefix.size());
    const size_t space = line.find(' '), eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (space == std::string::npos || eq < space) facts[line.substr(0, eq)] = line.substr(eq + 1);
    else facts[line.substr(0, space) + " " + line.substr(space + 1, eq - space - 1)] = line.substr(eq + 1);
  }
  return facts;
}

} // namespace

TEST(ReaderAtspi, OrcaReadsTheHintThePagesAndTheButtonsAndTurnsThePage) {
  if (!HaveTools()) GTEST_SKIP() << "xvfb-run, dbus-run-session, at-spi2-core or python3-dbus is missing";
  testsupport::TempDir dir;
  const std::string bin = testsupport::BinDir();
  const std::string probe = testsupport::SourceDir() + "/tests/e2e/atspi_probe.py";
  std::ofstream(dir.File("run.sh")) << "export QUORLIN_REGISTRY=" << Quote(dir.File("registry")) << "\n"
                                    << "export QUORLIN_DISPLAY=sdl QUORLIN_OPENER=/bin/true\n"
                                    << "unset NO_AT_BRIDGE\n"
                                    << Quote(bin + "/SampleBook") << " >" << Quote(dir.File("reader.log"))
                                    << " 2>&1 &\n"
                                    << "R=$!\n"
                                    // Off until the desktop asks: the bridge is not loaded.
                                    << "sleep 2; grep -q libatk-bridge /proc/$R/maps && echo 'early bridge' || echo 'early none'\n"
                                    // As Orca does when it starts: accessibility on.
                                    << "/usr/bin/python3 -c \"import dbus; dbus.SessionBus().get_object('org.a11y.Bus', "
                                       "'/org/a11y/bus').Set('org.a11y.Status', 'IsEnabled', True, "
                                       "dbus_interface='org.freedesktop.DBus.Properties')\"\n"
                                    << "timeout 60 " << Quote(probe) << " dialog Continue | sed 's/^/hint /'\n"
                                    << "timeout 60 " << Quote(probe) << " reader 'Next page' | sed 's/^/read /'\n"
                                    << "kill $R; wait $R 2>/dev/null\n";
  std::string out;
  testsupport::RunCommand("xvfb-run -a -s '-screen 0 1280x1024x24' dbus-run-session -- sh " + Quote(dir.File("run.sh")) +
                              " 2>/dev/null",
                          &out);
  EXPECT_NE(out.find("early none"), std::string::npos) << "the bridge loaded before accessibility was on\n" << out;
  auto hint = Facts(out, "hint ");
  EXPECT_EQ(hint["doc role"], "dialog") << out;
  EXPECT_EQ(hint["doc name"], "Congratulations!");
  EXPECT_EQ(hint["child1 role"], "label");
  EXPECT_NE(hint["child1 text"].find("This is your first book in Quorlin."), std::string::npos);
  EXPECT_EQ(hint["child2 role"], "push_button");
  EXPECT_EQ(hint["child2 name"], "Continue");
  EXPECT_EQ(hint["pressed"], "Continue True");

  auto page = [&](int n) {
    std::string text;
    testsupport::RunCommand(Quote(bin + "/quorlin-book") + " text " + Quote(bin + "/../book.bin") + " --pages " +
                                std::to_string(n),
                            &text);
    return OneLine(text);
  };
  auto r = Facts(out, "read ");
  EXPECT_EQ(r["doc role"], "document_frame") << out;
  EXPECT_EQ(r["doc name"], "The Harbour of Small Lights");
  EXPECT_EQ(r["doc description"], "Page 1 of 46") << "the cover";
  EXPECT_EQ(r["child1 role"], "page");
  const char *buttons[] = {"About this book", "Print", "Back", "Close", "Minimise", "Next page", "Previous page"};
  for (int i = 0; i < 7; i++) {
    const std::string c = "child" + std::to_string(i + 2);
    EXPECT_EQ(r[c + " role"], "push_button") << c;
    EXPECT_EQ(r[c + " name"], buttons[i]) << c;
    EXPECT_EQ(r[c + " action"], "press") << c;
  }
  EXPECT_EQ(r["child9 role"], "slider");
  EXPECT_EQ(r["child9 value"], "1 of 46");
  EXPECT_EQ(r["pressed"], "Next page True");
  EXPECT_EQ(r["after description"], "Pages 2\xE2\x80\x93"
                                    "3 of 46");
  EXPECT_EQ(r["after child1 text"], page(1));
}
