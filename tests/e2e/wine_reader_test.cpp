// The Windows reader under Wine, as a reader meets it: SampleBook.exe starts
// with the information window and the first-launch hint, shows the cover,
// turns pages with keys, follows a link and comes back, closes with F4 and
// remembers the page in the registry, and opens there the next time. Every
// view on screen is compared with "quorlin-book render" of the same view.
// A damaged book ends the program with an error message and exit code 1.
// Links of a book to programs, scripts and files start nothing; a book
// resource whose size runs past the program ends with a message, not a crash.
#include "authoring/output/pewrite.h"
#include "bookdata/peresource.h"
#include "hostile_links.h"
#include "wine_harness.h"

#include <map>
#include <regex>

using namespace wine;

namespace {

// What the native tool says about the book SampleBook.exe carries.
struct TBookViews {
  std::string Error;                       // why the suite cannot run
  std::string Title, Edition;
  int FirstSpreadPage = 0;
  std::map<int, std::string> ViewFiles;   // first page of a view -> PNG
  std::map<std::string, int> AnchorPages;  // anchor name -> page
  struct TLink {
    int X1, Y1, X2, Y2;
    std::string Target;
  };
  std::map<int, std::vector<TLink>> Links; // view -> its links
  testsupport::TempDir Dir;
};

std::string Field(const std::string &json, const std::string &name) {
  std::smatch m;
  std::regex re("\"" + name + "\": (\"((?:[^\"\\\\]|\\\\.)*)\"|-?[0-9]+)");
  if (!std::regex_search(json, m, re)) return "";
  return m[2].matched ? m[2].str() : m[1].str();
}

void Prepare(TBookViews &b) {
  {
    std::string tool = testsupport::BinDir() + "/quorlin-book";
    std::string sample = WinBin() + "/SampleBook.exe";
    if (!fs::exists(sample)) {
      b.Error = "no " + sample;
      return;
    }
    std::string book = b.Dir.File("book.bin"), out;
    if (testsupport::RunCommand(Quote(tool) + " extract " + Quote(sample) + " -o " + Quote(book)) != 0) {
      b.Error = "cannot extract the book of SampleBook.exe";
      return;
    }
    testsupport::RunCommand(Quote(tool) + " info " + Quote(book) + " --json", &out);
    b.Title = Field(out, "title");
    b.Edition = Field(out, "edition");
    b.FirstSpreadPage = std::atoi(Field(out, "first_spread_page").c_str());
    std::regex anchor("\\{\"name\": \"([^\"]*)\", \"page\": ([0-9]+)\\}");
    for (std::sregex_iterator it(out.begin(), out.end(), anchor), end; it != end; ++it)
      b.AnchorPages[(*it)[1]] = std::stoi((*it)[2]);
    std::string views = b.Dir.File("views");
    if (testsupport::RunCommand(Quote(tool) + " render " + Quote(book) + " --all " + Quote(views) + " --links", &out) != 0) {
      b.Error = "quorlin-book render failed";
      return;
    }
    for (const auto &e : fs::directory_iterator(views)) {
      std::string name = e.path().filename().string();
      if (name.rfind("page-", 0) == 0) b.ViewFiles[std::stoi(name.substr(5, 4))] = e.path().string();
    }
    // {"1": [{"x1": 30, "y1": 144, "x2": 123, "y2": 160, "link": "#preface"}, ...], ...}
    std::regex view("\"([0-9]+)\": \\[([^\\]]*)\\]");
    std::regex link("\\{\"x1\": ([0-9]+), \"y1\": ([0-9]+), \"x2\": ([0-9]+), \"y2\": ([0-9]+), \"link\": \"([^\"]*)\"\\}");
    for (std::sregex_iterator it(out.begin(), out.end(), view), end; it != end; ++it) {
      std::string body = (*it)[2];
      auto &list = b.Links[std::stoi((*it)[1])];
      for (std::sregex_iterator l(body.begin(), body.end(), link); l != end; ++l)
        list.push_back({std::stoi((*l)[1]), std::stoi((*l)[2]), std::stoi((*l)[3]), std::stoi((*l)[4]), (*l)[5]});
    }
  }
}

TBookViews &Views() {
  static TBookViews v;
  static bool prepared = (Prepare(v), true);
  (void)prepared;
  return v;
}

// Registry key names as the reader cleans them: characters outside its set
// become spaces, runs of spaces one space.
std::string CleanKeyName(const std::string &text) {
  static const std::string allowed = "\\~!#$%^&*()_+|/@.";
  std::string out;
  for (unsigned char c : text) {
    bool ok = std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos || c >= 0xC0 || c == 0xA8 ||
              c == 0xB8;
    char k = ok ? static_cast<char>(c) : ' ';
    if (k == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(k);
  }
  return out;
}

class ReaderUnderWine : public ::testing::Test {
protected:
  void SetUp() override {
    if (!Views().Error.empty()) GTEST_SKIP() << Views().Error;
    Session = TSession::Get();
    if (!Session) GTEST_SKIP() << "wine, Xvfb, xdotool or ImageMagick is not available";
    Artifacts = Session->ArtifactDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // The view on screen: the best matching rendered view and its share of
  // differing 4 x 4 blocks (1-pixel border left out). The same view differs
  // in well under 1% of the blocks, another view in more than 10%.
  // Only `only` is tried when it is not -1.
  std::pair<int, double> ShownView(const std::string &window, const std::string &keep = "", int only = -1) {
    auto g = Session->Geometry(window);
    auto shot = Session->Screenshot(keep);
    if (!g || !shot) return {-1, 1.0};
    TImage seen = shot->Crop(g->X + 1, g->Y + 1, g->Width - 2, g->Height - 2);
    std::pair<int, double> best{-1, 1.0};
    for (const auto &[page, file] : Views().ViewFiles) {
      if (only >= 0 && page != only) continue;
      auto &cached = Rendered[page];
      if (!cached) cached = ReadPicture(file);
      if (!cached || cached->Width != g->Width || cached->Height != g->Height) continue;
      double share = BlockDifferentShare(seen, cached->Crop(1, 1, g->Width - 2, g->Height - 2), 4, 48);
      if (share < best.second) best = {page, share};
    }
    return best;
  }

  // Waits until the window shows the view starting at `page`, as rendered.
  ::testing::AssertionResult ShowsView(const std::string &window, int page, std::chrono::seconds timeout = 15s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    std::pair<int, double> seen;
    do {
      seen = ShownView(window, "", page);
      if (seen.first == page && seen.second < 0.01) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(250ms);
    } while (std::chrono::steady_clock::now() < end);
    std::string keep = Artifacts + "/expected-view-" + std::to_string(page) + ".png";
    seen = ShownView(window, keep);
    return ::testing::AssertionFailure() << "expected view " << page << ", best match view " << seen.first << " with "
                                         << seen.second * 100 << "% of blocks different (screen kept as " << keep
                                         << ")";
  }

  int SpreadStart(int page) const {
    int first = Views().FirstSpreadPage;
    return page < first ? page : first + (page - first) / 2 * 2;
  }

  std::string BookKey() const {
    return "Software\\Quorlin\\Books\\" + CleanKeyName(Views().Title) + "\\" + CleanKeyName(Views().Edition);
  }

  TSession *Session = nullptr;
  std::string Artifacts;
  std::map<int, std::optional<TImage>> Rendered;
};

} // namespace

TEST_F(ReaderUnderWine, FirstRunPagesFollowsALinkAndRemembers) {
  testsupport::TempDir cwd;
  std::string exe = WinBin() + "/SampleBook.exe";
  auto run = Session->Start(exe, {}, cwd.Path());
  const std::string readerName = " - quorlin$";

  // The information window while the book loads, then the one-time hint,
  // both before the reader window is shown.
  ASSERT_TRUE(Session->WaitForWindow("^Information$", 30s)) << run->Report() << Session->Describe();
  auto hint = Session->WaitForWindow("^Congratulations!$", 30s);
  ASSERT_TRUE(hint) << run->Report() << Session->Describe();
  EXPECT_TRUE(Session->Windows(readerName).empty()) << "the reader window came before the hint was closed";
  Session->Screenshot(Artifacts + "/hint.png");
  Session->Keys(*hint, "Return");

  auto w = Session->WaitForWindow(readerName, 20s);
  ASSERT_TRUE(w) << run->Report() << Session->Describe();
  Session->MouseTo(1, 1); // controls stay hidden while the mouse is away
  EXPECT_TRUE(ShowsView(*w, 0)) << "the cover";

  Session->Keys(*w, "Down");
  EXPECT_TRUE(ShowsView(*w, SpreadStart(1)));
  Session->Keys(*w, "Down");
  EXPECT_TRUE(ShowsView(*w, SpreadStart(3)));
  Session->Keys(*w, "Up");
  int contents = SpreadStart(1);
  ASSERT_TRUE(ShowsView(*w, contents));

  // A link to an anchor of the book, then back with Backspace.
  const TBookViews::TLink *link = nullptr;
  for (const auto &l : Views().Links[contents])
    if (!l.Target.empty() && l.Target[0] == '#' && Views().AnchorPages.count(l.Target.substr(1))) {
      link = &l;
      break;
    }
  if (link) {
    int target = SpreadStart(Views().AnchorPages.at(link->Target.substr(1)));
    auto g = Session->Geometry(*w);
    ASSERT_TRUE(g);
    Session->Click(g->X + (link->X1 + link->X2) / 2, g->Y + (link->Y1 + link->Y2) / 2);
    Session->MouseTo(1, 1);
    EXPECT_TRUE(ShowsView(*w, target)) << "after clicking " << link->Target;
    Session->Keys(*w, "BackSpace");
    EXPECT_TRUE(ShowsView(*w, contents)) << "back from " << link->Target;
  } else {
    ADD_FAILURE() << "the sample book has no link to an anchor on view " << contents;
  }

  Session->Keys(*w, "Down");
  int last = SpreadStart(3);
  ASSERT_TRUE(ShowsView(*w, last));
  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
  Session->FlushRegistry();
  EXPECT_EQ(Session->ReadUserValue("Software\\Quorlin\\Setup", "FirstLaunch"), std::optional<std::string>("True"));
  EXPECT_EQ(Session->ReadUserValue(BookKey(), "LastViewedPage"), std::optional<std::string>(std::to_string(last)))
      << "under " << BookKey();

  // The next start: no hint, and the book opens where it was left.
  auto again = Session->Start(exe, {}, cwd.Path());
  w = Session->WaitForWindow(readerName, 30s);
  ASSERT_TRUE(w) << again->Report() << Session->Describe();
  EXPECT_TRUE(Session->Windows("^Congratulations!$").empty()) << "the hint came again";
  Session->MouseTo(1, 1);
  EXPECT_TRUE(ShowsView(*w, last));
  Session->Keys(*w, "F4");
  EXPECT_EQ(again->Wait(15s), std::optional<int>(0)) << again->Report();
}

TEST_F(ReaderUnderWine, DamagedBookEndsWithAnErrorMessage) {
  // The plain reader carries no book, so it takes book.bin from the current
  // folder: here a container cut short.
  std::string reader = WinBin() + "/quorlin.exe";
  if (!fs::exists(reader)) GTEST_SKIP() << "no " << reader;
  testsupport::TempDir cwd;
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " extract " + Quote(WinBin() + "/SampleBook.exe") + " -o " +
                                    Quote(cwd.File("whole.bin"))),
            0);
  std::ifstream in(cwd.File("whole.bin"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::ofstream(cwd.File("book.bin"), std::ios::binary).write(bytes.data(), 3000);

  auto run = Session->Start(reader, {}, cwd.Path());
  auto box = Session->WaitForWindow("^Quorlin$", 30s);
  ASSERT_TRUE(box) << "no error message: " << run->Report() << Session->Describe();
  Session->Screenshot(Artifacts + "/error.png");
  EXPECT_FALSE(run->Wait(300ms)) << "the program ended before the message was read";
  EXPECT_TRUE(Session->Windows(" - quorlin$").empty()) << "a reader window was shown";
  Session->Keys(*box, "Return");
  auto code = run->Wait(15s);
  ASSERT_TRUE(code) << run->Report();
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(Session->Windows("Program Error").empty()) << "Wine showed a crash dialog";
}

TEST_F(ReaderUnderWine, ADamagedPageEndsTheReaderAndKeepsTheStoredPlace) {
  // The plain reader with book.bin from the current folder: the sample book
  // with a few bytes of page 3's record changed.
  std::string reader = WinBin() + "/quorlin.exe";
  if (!fs::exists(reader)) GTEST_SKIP() << "no " << reader;
  testsupport::TempDir cwd;
  std::string tool = testsupport::BinDir() + "/quorlin-book";
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " extract " + Quote(WinBin() + "/SampleBook.exe") + " -o " +
                                    Quote(cwd.File("whole.bin"))),
            0);
  std::vector<uint8_t> book = testsupport::ReadFileBytes(cwd.File("whole.bin"));
  ASSERT_TRUE(testsupport::DamagePageRecord(book, 3));
  testsupport::WriteFileBytes(cwd.File("book.bin"), book);
  const std::string readerName = " - quorlin$";
  // Past the first start's hint when there is one.
  auto open = [&](TProcess &run) -> std::optional<std::string> {
    auto end = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < end) {
      if (auto hint = Session->Windows("^Congratulations!$"); !hint.empty()) {
        // Once: a Return that reaches the reader turns its page.
        Session->Keys(hint.front(), "Return");
        for (int i = 0; i < 100 && !Session->Windows("^Congratulations!$").empty(); ++i) std::this_thread::sleep_for(100ms);
      }
      if (auto w = Session->Windows(readerName); !w.empty()) return w.front();
      if (run.Wait(100ms)) return std::nullopt;
    }
    return std::nullopt;
  };

  // First start: to the spread 1-2, closed there.
  auto first = Session->Start(reader, {}, cwd.Path());
  auto w = open(*first);
  ASSERT_TRUE(w) << first->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  Session->Keys(*w, "Home");
  ASSERT_TRUE(ShowsView(*w, 0));
  Session->Keys(*w, "Down");
  const int spread = SpreadStart(1);
  ASSERT_TRUE(ShowsView(*w, spread));
  Session->Keys(*w, "F4");
  ASSERT_EQ(first->Wait(15s), std::optional<int>(0)) << first->Report();

  // Second start: on to page 3, which cannot be read; the error is shown
  // and the program ends with a non-zero code.
  auto second = Session->Start(reader, {}, cwd.Path());
  w = open(*second);
  ASSERT_TRUE(w) << second->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  ASSERT_TRUE(ShowsView(*w, spread));
  Session->Keys(*w, "Down");
  auto box = Session->WaitForWindow("^Quorlin$", 30s);
  ASSERT_TRUE(box) << "no error message: " << second->Report() << Session->Describe();
  Session->Screenshot(Artifacts + "/page-error.png");
  Session->Keys(*box, "Return");
  auto code = second->Wait(15s);
  ASSERT_TRUE(code) << second->Report();
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(Session->Windows("Program Error").empty()) << "Wine showed a crash dialog";
  Session->FlushRegistry();
  EXPECT_EQ(Session->ReadUserValue(BookKey(), "LastViewedPage"), std::optional<std::string>(std::to_string(spread)))
      << "the damaged page must not be stored as the place";

  // Third start: where the first one ended.
  auto third = Session->Start(reader, {}, cwd.Path());
  w = open(*third);
  ASSERT_TRUE(w) << third->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  EXPECT_TRUE(ShowsView(*w, spread));
  Session->Keys(*w, "F4");
  EXPECT_EQ(third->Wait(15s), std::optional<int>(0)) << third->Report();
}

TEST_F(ReaderUnderWine, LinksToProgramsScriptsAndFilesStartNothing) {
  std::string reader = WinBin() + "/quorlin.exe";
  if (!fs::exists(reader)) GTEST_SKIP() << "no " << reader;
  testsupport::TempDir cwd;
  auto windowsPath = [](std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return "Z:" + p;
  };
  // The script would leave a mark; Notepad would show a window.
  std::ofstream(cwd.File("evil.bat")) << "echo hit > " << windowsPath(cwd.File("hit.txt")) << "\r\n";
  const std::vector<std::string> targets = {"C:\\windows\\notepad.exe", windowsPath(cwd.File("evil.bat")),
                                            "file:///" + windowsPath(cwd.File("evil.bat")), "evil.bat",
                                            "notepad"};
  std::ofstream(cwd.File("book.bin"), std::ios::binary) << hostile::LinkBook(targets);
  std::string tool = testsupport::BinDir() + "/quorlin-book", links;
  ASSERT_EQ(testsupport::RunCommand(Quote(tool) + " render " + Quote(cwd.File("book.bin")) + " --page 3 -o " +
                                        Quote(cwd.File("p3.png")) + " --links",
                                    &links),
            0)
      << links;
  std::optional<TImage> view = ReadPicture(cwd.File("p3.png"));
  ASSERT_TRUE(view);
  struct TSpot {
    int X, Y;
    std::string Target;
  };
  std::vector<TSpot> spots;
  const std::regex link("\\{\"x1\": ([0-9]+), \"y1\": ([0-9]+), \"x2\": ([0-9]+), \"y2\": ([0-9]+), \"link\": \"([^\"]*)\"\\}");
  for (std::sregex_iterator l(links.begin(), links.end(), link), end; l != end; ++l)
    spots.push_back({(std::stoi((*l)[1]) + std::stoi((*l)[3])) / 2, (std::stoi((*l)[2]) + std::stoi((*l)[4])) / 2, (*l)[5]});
  ASSERT_EQ(spots.size(), targets.size() + 1) << links;

  auto run = Session->Start(reader, {}, cwd.Path());
  // The one-time hint, if this prefix has not shown it yet, then the reader.
  std::optional<std::string> w;
  for (auto end = std::chrono::steady_clock::now() + 40s; !w && std::chrono::steady_clock::now() < end;) {
    if (auto hint = Session->WaitForWindow("^(Welcome!|Hello)$", 100ms)) Session->Keys(*hint, "Return");
    w = Session->WaitForWindow(" - quorlin$", 200ms);
  }
  ASSERT_TRUE(w) << run->Report() << Session->Describe();
  // From the cover (the prefix may remember another page of this book) to
  // the spread of pages 3 and 4; keys and clicks are taken in order, but the
  // window moves when it widens.
  Session->MouseTo(1, 1);
  auto widthIs = [&](int width) {
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      auto g = Session->Geometry(*w);
      if (g && g->Width == width) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  Session->Keys(*w, "Home");
  ASSERT_TRUE(widthIs(view->Width / 2)) << "no cover";
  Session->Keys(*w, "Down");
  ASSERT_TRUE(widthIs(view->Width)) << "no spread";
  Session->Keys(*w, "Down");
  auto g = Session->Geometry(*w);
  ASSERT_TRUE(g);
  Session->Screenshot(Artifacts + "/links.png");
  // Each target is named in a box, answered before the next click.
  int refusedBoxes = 0;
  for (const TSpot &s : spots) {
    if (s.Target[0] == '#') continue;
    Session->Click(g->X + s.X, g->Y + s.Y);
    if (auto box = Session->WaitForWindow("^The reader does not open this link:$", 15s)) {
      ++refusedBoxes;
      Session->Keys(*box, "Return");
      for (int i = 0; i < 50 && !Session->Windows("^The reader does not open this link:$").empty(); ++i)
        std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_EQ(refusedBoxes, static_cast<int>(targets.size())) << "a box for every target not opened";
  // Then the link to the anchor: the clicks before it were taken too.
  for (const TSpot &s : spots)
    if (s.Target[0] == '#') Session->Click(g->X + s.X, g->Y + s.Y);
  Session->MouseTo(1, 1);
  Session->Keys(*w, "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << run->Report();
  // A program started by a click has the reader's whole run and three
  // seconds more to show itself.
  bool started = false;
  for (auto end = std::chrono::steady_clock::now() + 3s; !started && std::chrono::steady_clock::now() < end;) {
    started = fs::exists(cwd.File("hit.txt")) || !Session->Windows("Notepad").empty();
    if (!started) std::this_thread::sleep_for(250ms);
  }
  EXPECT_FALSE(fs::exists(cwd.File("hit.txt"))) << "a script ran";
  EXPECT_TRUE(Session->Windows("Notepad").empty()) << "Notepad was started";
  Session->FlushRegistry();
  EXPECT_EQ(Session->ReadUserValue("Software\\Quorlin\\Books\\Check Book\\2", "LastViewedPage"),
            std::optional<std::string>("15"))
      << "the link to the anchor was not followed";
}

TEST_F(ReaderUnderWine, AResourceSizeRunningPastTheProgramEndsWithAMessage) {
  std::string reader = WinBin() + "/quorlin.exe";
  if (!fs::exists(reader)) GTEST_SKIP() << "no " << reader;
  testsupport::TempDir cwd;
  // A header, then an entry table claiming 256 MiB: within a resource of
  // 0x7FFFFFFF bytes, but far past the program's image.
  std::string book(1603, '\0');
  const uint32_t claimed = 0x10000000;
  book.append(reinterpret_cast<const char *>(&claimed), 4);
  book += std::string(60, 'x');
  std::ifstream in(reader, std::ios::binary);
  std::string program = WithBookResource(std::string(std::istreambuf_iterator<char>(in), {}), book);
  // The resource's data entry: its data's address, then its size.
  TPeFile pe = ParsePe(program);
  const TDataDirectory &res = pe.Directories.at(DirResources);
  const uint32_t start = pe.OffsetOfRva(res.Address, res.Size, "resources");
  bool patched = false;
  for (uint32_t at = start; at + 8 <= start + res.Size && !patched; at += 4) {
    uint32_t rva, size;
    std::memcpy(&rva, program.data() + at, 4);
    std::memcpy(&size, program.data() + at + 4, 4);
    if (size != book.size()) continue;
    try {
      if (program.compare(pe.OffsetOfRva(rva, size, "book"), size, book) != 0) continue;
    } catch (const EPeError &) {
      continue;
    }
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(program.data() + at + 4, &huge, 4);
    patched = true;
  }
  ASSERT_TRUE(patched) << "no data entry of the book found";
  std::ofstream(cwd.File("Hostile.exe"), std::ios::binary) << program;

  auto run = Session->Start(cwd.File("Hostile.exe"), {}, cwd.Path());
  auto box = Session->WaitForWindow("^Quorlin$", 30s);
  ASSERT_TRUE(box) << "no error message: " << run->Report() << Session->Describe();
  Session->Screenshot(Artifacts + "/error.png");
  EXPECT_TRUE(Session->Windows("Program Error").empty()) << "Wine showed a crash dialog";
  Session->Keys(*box, "Return");
  auto code = run->Wait(15s);
  ASSERT_TRUE(code) << run->Report();
  EXPECT_NE(*code, 0);
  EXPECT_TRUE(Session->Windows("Program Error").empty()) << "Wine showed a crash dialog";
}

// Without a window manager nothing can take the window off the screen: Esc
// leaves it there, and it must still turn pages by keys, corner and wheel,
// and close with F4 (it used to believe itself minimised and stay deaf).
TEST_F(ReaderUnderWine, EscWithoutAWindowManagerLeavesAWorkingReader) {
  testsupport::TempDir cwd;
  auto run = Session->Start(WinBin() + "/SampleBook.exe", {}, cwd.Path());
  std::optional<std::string> w;
  for (int i = 0; i < 300 && !w; ++i) {
    if (auto hint = Session->Windows("^Congratulations!$"); !hint.empty()) Session->Keys(hint.front(), "Return");
    if (auto found = Session->Windows(" - quorlin$"); !found.empty()) w = found.front();
    else std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(w) << run->Report() << Session->Describe();
  Session->MouseTo(1, 1);
  Session->Keys(*w, "Home");
  ASSERT_TRUE(ShowsView(*w, 0));
  Session->Keys(*w, "Down");
  const int first = SpreadStart(1), second = SpreadStart(3), third = SpreadStart(5);
  ASSERT_TRUE(ShowsView(*w, first));
  Session->Keys(*w, "Escape");
  std::this_thread::sleep_for(1500ms);
  EXPECT_FALSE(Session->Windows(" - quorlin$").empty()) << "still on the screen";
  Session->Screenshot(Artifacts + "/after-esc.png");
  Session->Keys(*w, "Down");
  EXPECT_TRUE(ShowsView(*w, second)) << "a key after Esc";
  // The next-page corner, then the wheel back.
  auto g = Session->Geometry(*w);
  ASSERT_TRUE(g);
  Session->Click(g->X + g->Width - 8, g->Y + g->Height - 8);
  Session->MouseTo(1, 1);
  EXPECT_TRUE(ShowsView(*w, third)) << "a click on the corner after Esc";
  Session->MouseTo(g->X + g->Width / 2, g->Y + g->Height / 2);
  Session->Shell("xdotool click 4");
  Session->MouseTo(1, 1);
  EXPECT_TRUE(ShowsView(*w, second)) << "the wheel after Esc";
  // Esc again and at once a key: it acts as well.
  Session->Keys(*w, "Escape Up");
  EXPECT_TRUE(ShowsView(*w, first)) << "a key right after Esc";
  Session->Keys(*w, "Escape");
  std::this_thread::sleep_for(300ms);
  Session->Keys("", "F4");
  EXPECT_EQ(run->Wait(15s), std::optional<int>(0)) << "F4 after Esc: " << run->Report();
}
