// quorlin-book render, run as a program on the golden books.
#include "golden_books.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Runs quorlin-book render as a separate process on golden books and judges it by its exit status,
// its error output, the PNG files and the links JSON. SetUp writes each book to a temporary
// directory under its name, Book gives the quoted path and Tool runs the command line built from
// it. PngSize reads dimensions straight from the file header, and pictures are compared as whole
// files, so no decoder takes part. Damaged books are extra files beside the golden ones, which
// stay intact.
class RenderToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto &golden : goldenbooks::AllBooks()) {
      std::string bytes = WriteBook(golden.Content);
      testsupport::WriteFileBytes(Dir.File(golden.Name + ".bin"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // These calls act on state of the whole process, not of the fixture, so they come after the
    // books are written and let each test start alike.
    ResetStyles();
    ClearImages();
  }
  // The arguments reach the shell as they are, so callers quote their paths. Options already in
  // LSAN_OPTIONS are kept in front: "a=1" becomes "a=1:print_suppressions=0", and an unset
  // variable leaves just the last part.
  int Tool(const std::string &args, std::string *out = nullptr, std::string *err = nullptr) {
    // Under the leak checker the tool would end its stderr with a report of
    // the suppressed fontconfig leak; the one-line error checks need it quiet.
    return testsupport::RunCommand("LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" " +
                                       testsupport::BinDir() + "/quorlin-book render " + args,
                                   out, err);
  }
  std::string Book(const std::string &name) { return "'" + Dir.File(name + ".bin") + "'"; }
  // Width and height from a PNG's header chunk.
  std::pair<int, int> PngSize(const std::string &path) {
    // A size of -1 by -1 means no file or no PNG; AllWritesOnePicturePerView uses it to show that
    // a picture was not written.
    if (!std::ifstream(path)) return {-1, -1};
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    // Eight bytes of signature, four of chunk length and four of chunk type come before the width
    // at 16 and the height at 20, so 24 bytes are the least that can be read.
    if (bytes.size() < 24 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return {-1, -1};
    // PNG stores numbers with the high byte first: 00 00 01 04 is 256 + 4 = 260.
    auto be = [&](size_t at) { return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]; };
    return {be(16), be(20)};
  }
  testsupport::TempDir Dir;
};

TEST_F(RenderToolTest, RendersTheViewAtTheReadersWidth) {
  // Page 0 of the spread book stands alone and is 200 wide; page 3 is drawn together with its
  // neighbour, which gives 400.
  struct Case {
    const char *book;
    int page;
    int width, height;
  } cases[] = {{"single", 1, 260, 300}, {"spread", 0, 200, 200}, {"spread", 3, 400, 200}};
  for (auto &c : cases) {
    std::string out = Dir.File("view.png"), err;
    ASSERT_EQ(Tool(Book(c.book) + " --page " + std::to_string(c.page) + " -o '" + out + "'", nullptr, &err), 0) << err;
    EXPECT_EQ(PngSize(out), std::make_pair(c.width, c.height)) << c.book << " " << c.page;
  }
}

TEST_F(RenderToolTest, APageIsShownInItsView) {
  std::string left = Dir.File("left.png"), right = Dir.File("right.png");
  ASSERT_EQ(Tool(Book("spread") + " --page 3 -o '" + left + "'"), 0);
  ASSERT_EQ(Tool(Book("spread") + " --page 4 -o '" + right + "'"), 0);
  // Pages 3 and 4 share one view, so asking for either must give the same file. Comparing bytes
  // also relies on equal pictures being encoded equally.
  EXPECT_EQ(testsupport::ReadFileBytes(left), testsupport::ReadFileBytes(right));
}

TEST_F(RenderToolTest, AllWritesOnePicturePerView) {
  std::string dir = Dir.File("views"), out;
  ASSERT_EQ(Tool(Book("spread") + " --all '" + dir + "' --links", &out), 0);
  // Each picture is named after the first page of its view, padded to four digits, so the views
  // starting at pages 0, 1 and 3 leave gaps in the numbering.
  EXPECT_EQ(PngSize(dir + "/page-0000.png"), std::make_pair(200, 200));
  EXPECT_EQ(PngSize(dir + "/page-0001.png"), std::make_pair(400, 200));
  EXPECT_EQ(PngSize(dir + "/page-0003.png"), std::make_pair(400, 200));
  EXPECT_EQ(PngSize(dir + "/page-0002.png"), std::make_pair(-1, -1)) << "page 2 is the right half of view 1";
  // With --all the areas are listed under the page number of their view, and a view without links
  // still gets an empty list.
  EXPECT_NE(out.find("\"3\": []"), std::string::npos) << out;
}

TEST_F(RenderToolTest, LinksComeOutAsJsonAreas) {
  std::string out, err;
  ASSERT_EQ(Tool(Book("single") + " --page 1 --links", &out, &err), 0) << err;
  // The underlined words, the number field (to anchor "first") and the small round link picture.
  EXPECT_NE(out.find("\"link\": \"#second\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"link\": \"#first\""), std::string::npos) << out;
  // A single page gives a bare array, without the page numbers that --all uses as keys.
  EXPECT_EQ(out.front(), '[');
  size_t areas = 0;
  // Each area has one "x1" key, so counting the keys counts the areas.
  for (size_t at = out.find("\"x1\""); at != std::string::npos; at = out.find("\"x1\"", at + 1)) areas++;
  EXPECT_EQ(areas, 3u) << "one area per link word run, number field and picture: " << out;
  ASSERT_EQ(Tool(Book("single") + " --page 0 --links", &out), 0);
  EXPECT_EQ(out, "[]\n");
}

// The numbers of a links JSON in order: x1, y1, x2, y2 of each area.
std::vector<int> AreaNumbers(const std::string &json) {
  std::vector<int> numbers;
  for (size_t at = json.find("\"x1\": "); at != std::string::npos; at = json.find("\"x1\": ", at + 1)) {
    size_t p = at;
    for (const char *key : {"\"x1\": ", "\"y1\": ", "\"x2\": ", "\"y2\": "}) {
      // The search goes on from the previous key, so the four numbers of one area are read in
      // order and not mixed with the next area's. Each area must have all four keys in this order.
      p = json.find(key, p) + std::string(key).size();
      // stoi stops at the first character that is not part of the number, so the rest of the text
      // can be passed whole.
      numbers.push_back(std::stoi(json.substr(p)));
    }
  }
  return numbers;
}

TEST_F(RenderToolTest, ScaleDrawsTheViewLargerWithItsLinkAreas) {
  std::string plain = Dir.File("plain.png"), one = Dir.File("one.png"), two = Dir.File("two.png"), err;
  ASSERT_EQ(Tool(Book("single") + " --page 1 -o '" + plain + "'"), 0);
  ASSERT_EQ(Tool(Book("single") + " --page 1 --scale 1 -o '" + one + "'"), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(plain), testsupport::ReadFileBytes(one)) << "1 x is today's picture";
  std::string links1, links2;
  ASSERT_EQ(Tool(Book("single") + " --page 1 --links", &links1), 0);
  ASSERT_EQ(Tool(Book("single") + " --page 1 --scale 2 --links -o '" + two + "'", &links2, &err), 0) << err;
  EXPECT_EQ(PngSize(two), std::make_pair(520, 600));
  const std::vector<int> at1 = AreaNumbers(links1), at2 = AreaNumbers(links2);
  // Three areas with four numbers each.
  ASSERT_EQ(at1.size(), 12u) << links1;
  ASSERT_EQ(at2.size(), at1.size()) << links2;
  // The numbers come in fours, so i % 4 is 0 or 1 for x1 and y1, and 2 or 3 for x2 and y2. The
  // second corner is inclusive: an area from 10 to 14 covers the pixels 20 to 29 at twice the
  // size, and 2 * 14 + 1 = 29.
  for (size_t i = 0; i < at1.size(); i++) {
    // A 1 x pixel covers two: the first corner doubles, the second ends one further.
    const int want = i % 4 < 2 ? 2 * at1[i] : 2 * at1[i] + 1;
    EXPECT_EQ(at2[i], want) << "number " << i << "\n" << links1 << "\n" << links2;
  }
  // Takes the text from "link" to the closing brace of each area. The coordinates differ between
  // the scales, so they must stand before that key for the comparison to hold.
  auto names = [](const std::string &json) {
    std::string out;
    for (size_t at = json.find("\"link\""); at != std::string::npos; at = json.find("\"link\"", at + 1))
      out += json.substr(at, json.find('}', at) - at) + ";";
    return out;
  };
  EXPECT_EQ(names(links2), names(links1)) << "the same links in the same order";
  std::string views = Dir.File("views");
  ASSERT_EQ(Tool(Book("spread") + " --all '" + views + "' --scale 1.5"), 0);
  // The view of 400 by 200 at 1.5 times its size.
  EXPECT_EQ(PngSize(views + "/page-0001.png"), std::make_pair(600, 300));
}

// render decodes only the pictures of the views it draws: a damaged picture
// fails the views that show it, with one line, and the commands that check
// a book (info, check) still find it.
TEST_F(RenderToolTest, ADamagedPictureFailsOnlyTheViewsThatDrawIt) {
  goldenbooks::TGoldenBook single = goldenbooks::SingleBook();
  std::string &cover = single.Content.Images[static_cast<size_t>(single.Content.Header.CoverImage)];
  // The exclusive or with a non-zero value is certain to change the byte, and the length stays the
  // same. The book is written after this, so its structure is sound and only unpacking this one
  // picture fails.
  cover[cover.size() - 3] ^= 0x55;
  std::string bytes = WriteBook(single.Content);
  std::string damaged = Dir.File("cover.bin");
  testsupport::WriteFileBytes(damaged, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string out = Dir.File("view.png"), err;
  EXPECT_EQ(Tool("'" + damaged + "' --page 1 -o '" + out + "'", nullptr, &err), 0) << err;
  EXPECT_EQ(PngSize(out), std::make_pair(260, 300));
  std::string intact = Dir.File("intact.png");
  ASSERT_EQ(Tool(Book("single") + " --page 1 -o '" + intact + "'"), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(out), testsupport::ReadFileBytes(intact));
  // Both requests draw the cover: the first asks for its page, the second for every view.
  for (const std::string &args : {"--page 0 -o '" + Dir.File("cover.png") + "'", "--all '" + Dir.File("all") + "'"}) {
    err.clear();
    EXPECT_EQ(Tool("'" + damaged + "' " + args, nullptr, &err), 1) << args;
    EXPECT_NE(err.find("picture data does not unpack"), std::string::npos) << args << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  for (const char *command : {"info", "check"}) {
    std::string said;
    err.clear();
    EXPECT_EQ(testsupport::RunCommand("LSAN_OPTIONS=\"${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0\" " +
                                          testsupport::BinDir() + "/quorlin-book " + command + " '" + damaged + "'",
                                      &said, &err),
              1)
        << command;
    // The two commands may report the damage on either stream, so both are searched together.
    said += err;
    EXPECT_NE(said.find("picture data does not unpack"), std::string::npos) << command << ": " << said;
  }
}

TEST_F(RenderToolTest, BadRequestsFailWithOneLine) {
  std::string damaged = Dir.File("damaged.bin");
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(Dir.File("single.bin"));
  bytes.resize(bytes.size() / 2);
  testsupport::WriteFileBytes(damaged, bytes);
  // Status 2 is for command lines that are refused, such as a scale that is zero, negative, 17,
  // not a number or followed by other characters. Status 1 is for well-formed requests that cannot
  // be met: a page beyond the end, a missing or truncated book, a folder that does not exist.
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {Book("single") + " --page 3 -o x.png", 1},
      {Book("single") + " --page -1 -o x.png", 2},
      {Book("single") + " --page two -o x.png", 2},
      {Book("single") + " -o x.png", 2},
      {Book("single") + " --page 1", 2},
      {Book("single") + " --page 1 --all d", 2},
      {Book("single") + " --page 1 --bogus", 2},
      {Book("single") + " --page 1 --links --scale 0", 2},
      {Book("single") + " --page 1 --links --scale -2", 2},
      {Book("single") + " --page 1 --links --scale two", 2},
      {Book("single") + " --page 1 --links --scale 2x", 2},
      {Book("single") + " --page 1 --links --scale nan", 2},
      {Book("single") + " --page 1 --links --scale 17", 2},
      {Book("single") + " --page 1 --links --scale", 2},
      {"'" + Dir.File("missing.bin") + "' --page 0 -o x.png", 1},
      {"'" + damaged + "' --page 0 -o x.png", 1},
      {Book("single") + " --page 1 -o '" + Dir.File("no/such/folder/x.png") + "'", 1},
  };
  for (auto &c : cases) {
    std::string out, err;
    EXPECT_EQ(Tool(c.args, &out, &err), c.status) << c.args;
    EXPECT_FALSE(err.empty()) << c.args;
    // Only failures with status 1 are held to a single line; a refused command line just has to
    // say something.
    if (c.status == 1) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.args << ": " << err;
    }
  }
}

} // namespace
