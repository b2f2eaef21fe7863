// quorlin-book info and page on crafted books.
#include "authoring/output/records.h"
#include "bookdata/bookclass.h"
#include "authoring/output/bookwriter.h"
#include "bookdata/loading.h"
#include "bookfixture.h"
#include "render/imageclass.h"
#include "render/xif3.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::string Tool() { return testsupport::BinDir() + "/quorlin-book"; }

void WriteString(const std::string &path, const std::string &bytes) {
  testsupport::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

struct ToolRun {
  int Status;
  std::string Out, Err;
};

// The arguments go to a shell as they are, so callers put their own quotes around paths.
ToolRun RunTool(const std::string &args) {
  ToolRun r;
  r.Status = testsupport::RunCommand("'" + Tool() + "' " + args, &r.Out, &r.Err);
  return r;
}

// Counts line ends, so a message without a final newline gives 0 and fails a check for one line.
int Lines(const std::string &s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(InfoTool, JsonOfASmallBook) {
  testsupport::TempDir dir;
  TBookContent c = fixture::SmallBook(3);
  // The title is in Windows-1252: byte E9 must come out as U+00E9 and byte 80 as U+20AC, the euro
  // sign.
  TBookHeader::SetShortText(c.Header.Title, "Caf\xE9 \"Quote\" \x80");
  c.Header.KeyColor[0] = 0x10;
  c.Header.KeyColor[1] = 0x20;
  c.Header.KeyColor[2] = 0x30;
  // The fourth byte must not show in the output: the expected key_color is 0x302010, with the
  // first byte lowest.
  c.Header.KeyColor[3] = 0x99;
  c.Header.FirstSpreadPage = 2;
  c.Header.HideInformation = 1;
  TXif picture(4, 3, false);
  c.Images.push_back(EncodeImageRecord(picture, 3, 1));
  // The expected name_sum is the sum of the letters' codes: 84 + 105 + 109 + 101 + 115 = 514 for
  // "Times".
  c.Styles.push_back(fixture::CharacterStyle("Times", 14, 0x0000FF, "start"));
  WriteString(dir.File("b.bin"), WriteBook(c));

  ToolRun r = RunTool("info '" + dir.File("b.bin") + "' --json");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const std::string &j = r.Out;
  for (const char *want : {
           "\"title\": \"Caf\\u00E9 \\\"Quote\\\" \\u20AC\"",
           "\"author\": \"A. Writer\"",
           "\"view_width\": 400",
           "\"key_color\": 3153936", // 0x302010
           "\"first_spread_page\": 2",
           "\"hide_information\": 1",
           "\"column_width\": 360",
           "\"two_page\": false",
           "\"pages\": 3",
           "\"entries\": [\"locale\", \"pageturn_animation\", \"anix\"]",
           "\"images\": [{\"width\": 4, \"height\": 3, \"ascent\": 3, \"flag\": 1}]",
           "\"anchors\": [{\"name\": \"start\", \"page\": 0}, {\"name\": \"end\", \"page\": 2}]",
           "{\"kind\": 1, \"font\": {\"name\": \"Times\", \"flags\": 0, \"size\": 14, \"color\": 255, \"name_sum\": 514}, "
           "\"link\": \"start\"}",
           "\"styles\": [{\"kind\": 0, \"font\": {\"name\": \"\", \"flags\": 0, \"size\": 0, \"color\": 0, \"name_sum\": 0}, "
           "\"link\": \"\"}, {\"kind\": 2,",
       })
    EXPECT_NE(j.find(want), std::string::npos) << want << "\nin: " << j;

  ToolRun text = RunTool("info '" + dir.File("b.bin") + "'");
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("Pages:        3"), std::string::npos) << text.Out;
  EXPECT_NE(text.Out.find("A. Writer"), std::string::npos);
}

TEST(InfoTool, PageJson) {
  testsupport::TempDir dir;
  TBookContent c = fixture::SmallBook(2);
  c.Pages[1] = fixture::PageOf("Hi", 0);
  WriteString(dir.File("b.bin"), WriteBook(c));
  ToolRun r = RunTool("page '" + dir.File("b.bin") + "' 1 --json");
  ASSERT_EQ(r.Status, 0) << r.Err;
  // Compared whole, so a changed field order or spacing fails too. Each item starts with the
  // character's code: 72 is H, 105 is i.
  EXPECT_EQ(r.Out, "{\"background\": 0, \"lines\": [{\"width\": 20, \"height\": 20, \"ascent\": 15, \"descent\": 5, "
                   "\"left_indent\": 0, \"right_indent\": 0, \"alignment\": 1, \"items\": [[72, 5], [105, 5]]}]}\n");

  // With pages 0 and 1, the number 2 is the first past the end, and the last number does not fit
  // in 32 bits. Either failure code will do, but a usage error (2) takes two lines and others one.
  for (const char *n : {"2", "-1", "99999999999"}) {
    ToolRun bad = RunTool("page '" + dir.File("b.bin") + "' " + n + " --json");
    EXPECT_NE(bad.Status, 0) << n;
    EXPECT_EQ(Lines(bad.Err), bad.Status == 2 ? 2 : 1) << bad.Err;
  }
  EXPECT_EQ(RunTool("page '" + dir.File("b.bin") + "' x").Status, 2);
}

TEST(InfoTool, DamagedPageRecord) {
  testsupport::TempDir dir;
  std::string book = WriteBook(fixture::SmallBook(2));
  // Page 0's record: corrupt its bzip2 stream in the middle.
  TBook loaded;
  // The undamaged book is loaded first to learn where page 0's record lies.
  LoadBookFrom(loaded, std::make_unique<TMemFile>(book));
  uint32_t offset = loaded.Pages[0]->Offset;
  // XOR with a value other than zero changes the byte whatever it held.
  book[offset + 1 + 4 + 4 + 12] ^= 0x33;
  WriteString(dir.File("b.bin"), book);
  ToolRun r = RunTool("page '" + dir.File("b.bin") + "' 0 --json");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(Lines(r.Err), 1) << r.Err;
  EXPECT_NE(r.Err.find("unpack"), std::string::npos) << r.Err;
  // The damage stays within its page: the other one can still be shown.
  EXPECT_EQ(RunTool("page '" + dir.File("b.bin") + "' 1 --json").Status, 0);
}

// Damage ends info with exit 1 and exactly one line on stderr.
TEST(InfoTool, DamagedBooks) {
  testsupport::TempDir dir;
  const std::string good = WriteBook(fixture::SmallBook(3));
  // Returns a changed copy, so each case starts from the good book. The offset is not checked: at
  // + 4 must lie within the book.
  auto patchInt = [&](size_t at, int32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  int32_t entryLen;
  std::memcpy(&entryLen, good.data() + 1603, 4);
  // The entry table starts at byte 1603 with its length, and the image block follows right after
  // it.
  size_t images = 1603 + 4 + static_cast<size_t>(entryLen);
  TBook loaded;
  LoadBookFrom(loaded, std::make_unique<TMemFile>(good));
  // Counted back from the first page's record: four 4-byte values, one more than the three pages,
  // and the 4-byte count before them. Another number of pages in the good book needs another
  // offset here.
  size_t pageTable = loaded.Pages[0]->Offset - 4 * 4 - 4;

  TBookContent noLocale = fixture::SmallBook(1);
  noLocale.Entries.erase(noLocale.Entries.begin());
  TBookContent emptyLocale = fixture::SmallBook(1);
  // The entry is still there, only without content, unlike in noLocale.
  emptyLocale.Entries[0].second.clear();
  struct Case {
    const char *Name;
    std::string Bytes;
    const char *Says;
  } cases[] = {
      {"empty file", "", "header"},
      {"truncated header", good.substr(0, 1000), "header"},
      {"truncated entries", good.substr(0, 1610), "entry table"},
      {"truncated middle", good.substr(0, good.size() / 2), ""},
      {"truncated styles", good.substr(0, good.size() - 10), ""},
      {"corrupt image block", [&] {
         std::string s = good;
         // Skips the block's 4-byte length and damages a byte of its content.
         s[images + 4 + 20] ^= 0x5A;
         return s;
       }(), "image block"},
      {"string length past block", patchInt(1603, 0x7FFFFF00), "entry table"},
      {"absurd page count", patchInt(pageTable, 0x7FFFFFFF), "page table count"},
      {"missing locale", WriteBook(noLocale), "locale"},
      {"locale not bzip2", [] {
         TBookContent c = fixture::SmallBook(1);
         // Begins like a real bzip2 stream ("BZh" and a block size digit), so a look at the
         // signature alone would let it pass.
         c.Entries[0].second = "BZh9 but not really";
         return WriteBook(c);
       }(), "\"locale\" entry: bzip2"},
      {"empty locale", WriteBook(emptyLocale), "locale"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    WriteString(dir.File("bad.bin"), c.Bytes);
    ToolRun r = RunTool("info '" + dir.File("bad.bin") + "' --json");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(Lines(r.Err), 1) << r.Err;
    // An empty Says matches any text: for those cuts only the exit code, the single line and the
    // empty output count.
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    // No JSON may be printed before the whole book has proved readable, or a caller would get half
    // an object.
    EXPECT_TRUE(r.Out.empty());
  }
  ToolRun missing = RunTool("info '" + dir.File("none.bin") + "'");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(Lines(missing.Err), 1) << missing.Err;
  EXPECT_EQ(RunTool("info").Status, 2);
}

} // namespace
