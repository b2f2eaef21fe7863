// The PE resource reader and writer on hand-made program files.
#include "pe_fixture.h"
#include "testsupport.h"

#include "authoring/output/pewrite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>

using namespace pefixture;

namespace {

// The generator is seeded with a fixed number, so the same length and seed give the same bytes on
// each run and a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto &c : s) c = static_cast<char>(rng());
  return s;
}

// Returns the first section with that name, or null if there is none. The pointer aims into
// pe.Sections, so it may be used only while that object lives and its section list is unchanged.
const TPeSection *SectionNamed(const TPeFile &pe, const std::string &name) {
  for (const auto &s : pe.Sections)
    if (s.Name == name) return &s;
  return nullptr;
}

// Resources as comparable (type, name, language) -> data.
std::map<std::string, std::string> Flatten(const std::vector<TPeResource> &all) {
  // A map drops the order of the input, so a list read back from a file can be compared with the
  // list it was built from even though the writer sorts. Two resources with the same key would
  // collapse into one, the later winning, so duplicates have to be counted separately.
  std::map<std::string, std::string> m;
  for (const auto &r : all) m[r.Type.Text() + "/" + r.Name.Text() + "/" + std::to_string(r.Language)] = r.Data;
  return m;
}

// Consistency every written program must have.
void ExpectSoundLayout(const std::string &file) {
  // A failed ASSERT in here leaves only this helper; the calling test goes on with its own checks.
  TPeFile pe = ParsePe(file);
  ASSERT_FALSE(pe.Sections.empty());
  // The running ends of the address space and of the file data. The file side starts at the header
  // size, so a first section that reaches into the headers is caught too.
  uint32_t va = 0, raw = pe.SizeOfHeaders;
  for (const auto &s : pe.Sections) {
    EXPECT_EQ(s.VirtualAddress % pe.SectionAlignment, 0u) << s.Name;
    EXPECT_GE(s.VirtualAddress, va) << s.Name << " overlaps the section before it";
    // The next section may start no earlier than the end of this one, rounded up. With alignment
    // 0x1000, a section at 0x1000 holding 0x300 bytes moves the limit to 0x2000.
    va = s.VirtualAddress + Align(std::max(s.VirtualSize, s.RawSize), pe.SectionAlignment);
    // A section without file data has no meaningful file pointer (the fixture writes 0 there), so
    // it takes no part in the order and overlap checks.
    if (s.RawSize) {
      EXPECT_EQ(s.RawPointer % pe.FileAlignment, 0u) << s.Name;
      EXPECT_EQ(s.RawSize % pe.FileAlignment, 0u) << s.Name;
      EXPECT_GE(s.RawPointer, raw) << s.Name << " overlaps the file data before it";
      raw = s.RawPointer + s.RawSize;
      EXPECT_LE(raw, file.size());
    }
  }
  // After the loop va is the rounded end of the last section, which is exactly what the image size
  // must state.
  EXPECT_EQ(pe.SizeOfImage, va);
  // The checksum skips its own field, so it can be recomputed over the finished file and still
  // match the stored value.
  EXPECT_EQ(pe.CheckSum, PeChecksum(file, pe.CheckSumOffset()));
  const TDataDirectory &res = pe.Directories[DirResources];
  const TPeSection *rsrc = SectionNamed(pe, ".rsrc");
  ASSERT_NE(rsrc, nullptr);
  EXPECT_EQ(res.Address, rsrc->VirtualAddress);
  // The directory states the real length of the resource data, not the length padded to the file
  // alignment, so it is compared with VirtualSize and not RawSize.
  EXPECT_EQ(res.Size, rsrc->VirtualSize);
  // Sums the padded file sizes of the sections flagged 0x40, the same rule Build uses, and
  // compares the total with the optional header field at offset 8.
  uint32_t initData = 0;
  for (const auto &s : pe.Sections)
    if (s.Characteristics & 0x40) initData += s.RawSize;
  EXPECT_EQ(Get32(file, pe.OptionalOffset + 8), initData);
}

} // namespace

// Each case starts from a copy of one good file and damages a single thing, so a missing exception
// points at one check in the parser.
TEST(PeParse, RejectsDamagedHeaders) {
  std::string good = Build(Typical(true, false));
  struct Case {
    const char *what;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"no MZ", "XY" + good.substr(2)});
  // 40 bytes end before offset 0x3C, where the position of the PE header is stored.
  cases.push_back({"truncated DOS header", good.substr(0, 40)});
  {
    std::string b = good;
    // So close to the top of the 32-bit range that adding the 24 bytes before the optional header
    // would wrap round to 8. A bounds check done in 32 bits would then pass.
    Put32(b, 0x3C, 0xFFFFFFF0u);
    cases.push_back({"PE offset past the end", b});
  }
  {
    std::string b = good;
    b[PeOffset + 1] = 'X';
    cases.push_back({"bad signature", b});
  }
  {
    std::string b = good;
    Put16(b, OptionalOffset(), 0x999);
    cases.push_back({"unknown magic", b});
  }
  {
    std::string b = good;
    // Sets the size of the optional header to 10, where Build wrote 224.
    Put16(b, PeOffset + 4 + 16, 10);
    cases.push_back({"optional header too short", b});
  }
  {
    std::string b = good;
    // 0xFFFF section headers of 40 bytes need 2,621,400 bytes, while the file is cut to its 1,024
    // bytes of headers.
    Put16(b, PeOffset + 4 + 2, 0xFFFF);
    cases.push_back({"section table past the end", b.substr(0, 0x400)});
  }
  // The optional header starts at 152, so 202 bytes keep everything before it whole and cut the
  // header itself after 50 bytes.
  cases.push_back({"cut inside the optional header", good.substr(0, OptionalOffset() + 50)});
  for (const auto &c : cases) {
    EXPECT_THROW(ParsePe(c.bytes), EPeError) << c.what;
    // Inputs shorter than the 64-byte DOS header must not look like a program. For longer damaged
    // ones either answer of LooksLikePe is accepted here.
    EXPECT_FALSE(LooksLikePe(c.bytes) && c.bytes.size() < 64) << c.what;
  }
  // The undamaged file must pass, otherwise the cases above could throw for an unrelated reason.
  EXPECT_TRUE(LooksLikePe(good));
  EXPECT_NO_THROW(ParsePe(good));
}

TEST(PeParse, ReadsHeadersOfBothKinds) {
  // The two kinds place the data directories at 96 or 112 and the section table at 224 or 240
  // bytes into the optional header, so a mixed-up offset shows in one of the rounds.
  for (bool plus : {false, true}) {
    TPeLayout layout = Typical(true, false);
    layout.Plus = plus;
    TPeFile pe = ParsePe(Build(layout));
    EXPECT_EQ(pe.Plus, plus);
    EXPECT_EQ(pe.Sections.size(), 4u);
    EXPECT_EQ(pe.Sections[2].Name, ".rsrc");
    EXPECT_EQ(pe.FileAlignment, 0x200u);
    EXPECT_EQ(pe.Directories.size(), 16u);
    auto all = ReadResources(pe);
    EXPECT_EQ(Flatten(all), Flatten(layout.Resources));
  }
}

TEST(PeResources, NamesCompareWithoutCase) {
  TPeLayout layout = Typical(true, true);
  // Stored in lower case, while the name checked further down is "QUORLIN"; the lookup must find
  // it all the same.
  layout.Resources.push_back(Resource(ResTypeRcData, "quorlin", 0, "lower-case book"));
  std::string file = Build(layout);
  std::string book;
  ASSERT_TRUE(FindBookResource(file, book));
  EXPECT_EQ(book, "lower-case book");
  EXPECT_TRUE(SameResId(TResId::FromName("HandPoint"), TResId::FromName("HANDPOINT")));
  // A name and a number are never the same id, whatever their values.
  EXPECT_FALSE(SameResId(TResId::FromName("HANDPOINT"), TResId::FromId(1)));
  EXPECT_FALSE(SameResId(TResId::FromId(2), TResId::FromId(1)));

  // Packing replaces that resource rather than adding a second one.
  std::string packed = WithBookResource(file, "the new book");
  auto all = ReadResources(ParsePe(packed));
  // Counts by type and name but not by language, so an old copy left under another language would
  // be noticed as well.
  int books = 0;
  for (const auto &r : all)
    if (r.Type.Id == ResTypeRcData && SameResId(r.Name, TResId::FromName("QUORLIN"))) books++;
  EXPECT_EQ(books, 1);
  ASSERT_TRUE(FindBookResource(packed, book));
  EXPECT_EQ(book, "the new book");
}

TEST(PeResources, ProgramWithoutResourcesHasNone) {
  TPeFile pe = ParsePe(Build(Typical(false, false)));
  EXPECT_TRUE(ReadResources(pe).empty());
  std::string book;
  EXPECT_FALSE(FindBookResource(pe.Bytes, book));
  // The two failures differ: a program that carries no book throws, while bytes that are no
  // program at all just return false, which lets a caller go on and treat them as something else.
  EXPECT_THROW(BookFromProgram(pe.Bytes, book), EPeError);
  EXPECT_FALSE(BookFromProgram("not a program at all, maybe a book", book));
}

// Damaged resource trees: each edit is applied to the resource section of a
// program whose resources sit at the end of the file.
TEST(PeResources, HostileTreesGiveErrors) {
  TPeLayout layout = Typical(true, true);
  const std::string good = Build(layout);
  TPeFile pe = ParsePe(good);
  const TPeSection *rsrc = SectionNamed(pe, ".rsrc");
  ASSERT_NE(rsrc, nullptr);
  const uint32_t base = rsrc->RawPointer;
  // Root directory: 16 bytes, then one entry per type; first type's dir next.
  const uint32_t firstEntry = base + 16;
  // The high bit of an entry's second field says that it leads to another directory; the other 31
  // bits are an offset from the start of the section, not an address. The tree has three levels:
  // type, name, language.
  const uint32_t firstTypeDir = base + (Get32(good, firstEntry + 4) & 0x7FFFFFFF);
  const uint32_t firstNameEntry = firstTypeDir + 16;
  const uint32_t firstNameDir = base + (Get32(good, firstNameEntry + 4) & 0x7FFFFFFF);
  // At the language level the high bit is clear and the offset leads to a data entry, so no mask
  // is needed.
  const uint32_t firstLeafOff = Get32(good, firstNameDir + 16 + 4);
  const uint32_t firstLeaf = base + firstLeafOff;
  struct Case {
    const char *what;
    std::function<void(std::string &)> edit;
  };
  // Directory entries hold section offsets, but a data entry holds an image address followed by a
  // size, which is why the two kinds of damage use different values. 0x80000000 alone means
  // "directory at offset 0", the root itself, so following it without a limit on depth would never
  // end.
  std::vector<Case> cases = {
      {"type directory points back at the root", [&](std::string &b) { Put32(b, firstEntry + 4, 0x80000000u); }},
      {"directory past the section", [&](std::string &b) { Put32(b, firstEntry + 4, 0x80000000u | 0x7FFFFF00u); }},
      {"huge entry count", [&](std::string &b) { Put16(b, base + 14, 0xFFFF); }},
      {"data entry at the type level", [&](std::string &b) { Put32(b, firstEntry + 4, firstLeafOff); }},
      {"directory at the language level", [&](std::string &b) { Put32(b, firstNameDir + 16 + 4, 0x80000000u); }},
      {"data past the end of the file", [&](std::string &b) { Put32(b, firstLeaf + 4, 0x7FFFFFFF); }},
      {"data address outside every section", [&](std::string &b) { Put32(b, firstLeaf, 0x7FFF0000); }},
      {"name past the section", [&](std::string &b) { Put32(b, firstEntry, 0x80000000u | 0x7FFFFFF0u); }},
      {"name with a huge length",
       [&](std::string &b) {
         // The group-icon type holds the named entry "MAINICON".
         for (uint32_t e = firstEntry;; e += 8) {
           // The loop has no end test of its own: it relies on the fixture having a group-icon
           // type.
           if (Get32(b, e) == ResTypeGroupIcon) {
             uint32_t dir = base + (Get32(b, e + 4) & 0x7FFFFFFF);
             uint32_t nameOff = Get32(b, dir + 16) & 0x7FFFFFFF;
             // A name is stored as a 16-bit length followed by 16-bit characters, so this claims
             // 131,070 bytes of text, far more than the section holds.
             Put16(b, base + nameOff, 0xFFFF);
             return;
           }
         }
       }},
      {"language given as a name", [&](std::string &b) { Put32(b, firstNameDir + 16, 0x80000000u); }},
      {"resource directory address outside every section",
       [&](std::string &b) { Put32(b, DirectoryOffset(false) + 16, 0x00F00000); }},
  };
  for (const auto &c : cases) {
    // A fresh copy for each case, so that damage does not add up. The exception may come from
    // parsing the headers or from reading the tree.
    std::string b = good;
    c.edit(b);
    EXPECT_THROW(ReadResources(ParsePe(b)), EPeError) << c.what;
  }
}

TEST(PeResources, SharedDataCannotBlowUpMemory) {
  // Many leaves all naming the same large data: refused before copying.
  TPeLayout layout = Typical(false, false);
  // Names "#1" to "#64" become numeric ids, so there are no name strings in the section and the
  // offsets below can be worked out by counting.
  for (int i = 0; i < 64; i++) layout.Resources.push_back(Resource(ResTypeRcData, "#" + std::to_string(i + 1), 0, "x"));
  layout.Sections.push_back({".rsrc", "", 0, 0, true});
  layout.Overlay = std::string(0x10000, 'o');
  std::string b = Build(layout);
  TPeFile pe = ParsePe(b);
  const TPeSection *rsrc = SectionNamed(pe, ".rsrc");
  // Point every data entry at the whole section and claim a large size.
  std::vector<TPeResource> all = ReadResources(pe);
  // Shows that the untouched file reads well with all 64 leaves, so the later exception comes from
  // the edits.
  ASSERT_EQ(all.size(), 64u);
  // Skips the root (16 + 8), the directory of the one type (16 + 8 * 64) and 64 language
  // directories of one entry each (16 + 8), 2,088 bytes in all. The 16-byte data entries follow.
  uint32_t leaves = rsrc->RawPointer + 16 + 8 + 16 + 8 * 64 + 64 * (16 + 8);
  for (int i = 0; i < 64; i++) {
    Put32(b, leaves + 16 * i, rsrc->VirtualAddress);
    // Taken alone, each entry stays within the section's file data; together they claim 64 times
    // that amount.
    Put32(b, leaves + 16 * i + 4, rsrc->RawSize);
  }
  EXPECT_THROW(ReadResources(ParsePe(b)), EPeError);
}

TEST(PeChecksum, MatchesTheStandardAlgorithm) {
  // Known values: the sum of 16-bit words folded, plus the length.
  EXPECT_EQ(PeChecksum("", 0), 0u);
  // Words are little-endian, so 01 02 reads as 0x0201, and the length 2 is added. The field offset
  // 100 lies past the end, so nothing is left out of the sum.
  EXPECT_EQ(PeChecksum(std::string("\x01\x02", 2), 100), 0x0201u + 2);
  // An odd last byte counts as a word with a zero high byte: 0x0201 + 0x0003, plus the length 3.
  EXPECT_EQ(PeChecksum(std::string("\x01\x02\x03", 3), 100), 0x0201u + 0x03 + 3);
  // Carries fold back into the low word.
  EXPECT_EQ(PeChecksum(std::string("\xFF\xFF\x02\x00", 4), 100), 0x0002u + 4);
  // The checksum field does not count, whatever it holds.
  std::string a(16, '\0'), b(16, '\0');
  // Fills just the four bytes of the field, 4 to 7. The change to byte 9 afterwards lies outside
  // it and must alter the sum.
  for (int i = 0; i < 4; i++) b[4 + i] = static_cast<char>(0xA5 + i);
  EXPECT_EQ(PeChecksum(a, 4), PeChecksum(b, 4));
  b[9] = 1;
  EXPECT_NE(PeChecksum(a, 4), PeChecksum(b, 4));
}

// Compared with an independent implementation in Python.
TEST(PeChecksum, AgreesWithPython) {
  if (testsupport::RunCommand("python3 -c 'pass'") != 0) GTEST_SKIP() << "python3 not available";
  testsupport::TempDir dir;
  std::string file = WithBookResource(Build(Typical(true, false)), RandomBytes(12345, 7));
  // Binary mode keeps line-end bytes as they are. The stream is a temporary that closes at the end
  // of the statement, so the file is complete before Python opens it.
  std::ofstream(dir.File("p.exe"), std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  // The script clears the field instead of skipping it, which adds the same nothing to the sum. It
  // takes the length from the file again because its own copy may have gained a padding byte.
  std::ofstream(dir.File("sum.py")) << R"PY(
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
field = pe + 24 + 64
stored = struct.unpack_from("<I", data, field)[0]
data[field:field + 4] = b"\0\0\0\0"
if len(data) % 2:
    data.append(0)
total = 0
for (word,) in struct.iter_unpack("<H", data):
    total += word
    total = (total & 0xFFFF) + (total >> 16)
total = (total & 0xFFFF) + (total >> 16)
size = len(open(sys.argv[1], "rb").read())
print("%08x %08x" % (stored, total + size))
)PY";
  std::string out;
  ASSERT_EQ(testsupport::RunCommand("python3 " + dir.File("sum.py") + " " + dir.File("p.exe"), &out), 0);
  // Two numbers of eight hex digits, a space between them and one line end: 8 + 1 + 8 + 1.
  ASSERT_EQ(out.size(), 18u) << out;
  EXPECT_EQ(out.substr(0, 8), out.substr(9, 8)) << "stored and computed checksum differ";
}

TEST(PeWrite, AddsABookToEveryLayout) {
  struct Case {
    const char *what;
    bool resources, last, plus;
    size_t sectionsAfter;
  };
  // Three sections plus a new .rsrc give 4. With resources in the middle the old section stays
  // under another name and a new one is appended, giving 5. A resource section that is already
  // last is rewritten where it is, so the count stays at 4.
  const Case cases[] = {
      {"no resources yet", false, false, false, 4},
      {"resources in the middle", true, false, false, 5},
      {"resources last", true, true, false, 4},
      {"PE32+ with resources in the middle", true, false, true, 5},
  };
  const std::string book = RandomBytes(5000, 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TPeLayout layout = Typical(c.resources, c.last);
    layout.Plus = c.plus;
    std::string before = Build(layout);
    std::string after = WithBookResource(before, book);
    ExpectSoundLayout(after);
    TPeFile pe = ParsePe(after);
    EXPECT_EQ(pe.Sections.size(), c.sectionsAfter);
    EXPECT_EQ(pe.Sections.back().Name, ".rsrc");
    if (c.resources && !c.last) {
      EXPECT_NE(SectionNamed(pe, ".oldrsrc"), nullptr);
    }
    // Everything else is kept byte for byte, the book added.
    auto expected = Flatten(layout.Resources);
    // Type 10, and language 0 because the program had no earlier book whose language could be
    // kept.
    expected["#10/QUORLIN/0"] = book;
    EXPECT_EQ(Flatten(ReadResources(pe)), expected);
    // Sections before the resources keep their bytes.
    TPeFile old = ParsePe(before);
    // Both files are read at the offsets of the old one, so this also shows that these sections
    // have not moved.
    for (size_t i = 0; i < old.Sections.size(); i++) {
      if (old.Sections[i].Name == ".rsrc") continue;
      EXPECT_EQ(after.substr(old.Sections[i].RawPointer, old.Sections[i].RawSize),
                before.substr(old.Sections[i].RawPointer, old.Sections[i].RawSize));
    }
  }
}

TEST(PeWrite, RepackingReplacesInPlace) {
  // The first pack leaves .rsrc as the last section, which is what lets the later packs rewrite it
  // without adding another.
  std::string first = WithBookResource(Build(Typical(true, false)), RandomBytes(9000, 2));
  size_t sections = ParsePe(first).Sections.size();
  // Each round packs into the first file again, not into the result of the round before. Size 0
  // checks that an empty book is still found, as distinct from no book.
  for (size_t size : {100u, 20000u, 0u, 3u}) {
    std::string book = RandomBytes(size, static_cast<unsigned>(size));
    std::string again = WithBookResource(first, book);
    ExpectSoundLayout(again);
    EXPECT_EQ(ParsePe(again).Sections.size(), sections) << "a second pack adds no section";
    std::string found;
    ASSERT_TRUE(FindBookResource(again, found));
    EXPECT_EQ(found, book);
    // A smaller book gives a smaller file: nothing of the old book is left.
    if (size < 9000) {
      // The smaller sizes save at least 8,900 bytes, far more than the 0x200 file alignment, so
      // rounding cannot hide the difference.
      EXPECT_LT(again.size(), first.size());
    }
  }
}

TEST(PeWrite, KeepsTheOverlayAndMovesPointersIntoIt) {
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "resources last" : "resources in the middle");
    TPeLayout layout = Typical(true, last);
    layout.Overlay = "OVERLAY-START" + RandomBytes(777, 3) + "OVERLAY-END";
    layout.SymbolTable = ~0u;
    layout.DebugDirectory = true;
    std::string before = Build(layout);
    // The book is large enough to push the overlay to a new offset, so pointers copied over
    // unchanged would fail the checks below.
    std::string after = WithBookResource(before, RandomBytes(30000, 4));
    ExpectSoundLayout(after);
    ASSERT_GE(after.size(), layout.Overlay.size());
    EXPECT_EQ(after.substr(after.size() - layout.Overlay.size()), layout.Overlay);
    // Taken from the end of the file, independently of the section headers, since the overlay must
    // be the very last thing in it.
    uint32_t overlayAt = static_cast<uint32_t>(after.size() - layout.Overlay.size());
    TPeFile pe = ParsePe(after);
    EXPECT_EQ(Get32(after, pe.CoffOffset + 8), overlayAt) << "symbol table pointer";
    // The directory holds an address in the image, which must be turned into a file offset before
    // the entry can be read. The pointer at 24 inside the entry is itself a file offset and has to
    // move with the overlay.
    uint32_t debugEntry = pe.OffsetOfRva(pe.Directories[DirDebug].Address, 28, "debug");
    EXPECT_EQ(Get32(after, debugEntry + 24), overlayAt) << "debug data pointer";
  }
}

TEST(PeWrite, ADebugDirectoryInsideTheHeadersIsRefusedWithTheReason) {
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "resources last" : "resources in the middle");
    TPeLayout layout = Typical(false, last);
    layout.Overlay = "overlay";
    layout.DebugDirectory = true;
    std::string before = Build(layout);
    // The entry moved into the headers, just after the section table.
    const uint32_t inHeaders = SectionTableOffset(false) + static_cast<uint32_t>(layout.Sections.size()) * 40;
    // With three sections this is 376 + 120 = 496. Headers are mapped at the start of the image,
    // so the offset serves as the address too. The header of an added section would take bytes 496
    // to 535, right where the debug entry now claims to be.
    Put32(before, DirectoryOffset(false) + 8 * 6, inHeaders);
    try {
      WithBookResource(before, "book");
      ADD_FAILURE() << "written";
    } catch (const EPeError &e) {
      // The type alone proves little, as other refusals throw it too, so the message is checked.
      EXPECT_NE(std::string(e.what()).find("debug directory lies inside the headers"), std::string::npos) << e.what();
    }
  }
}

TEST(PeWrite, PackSaysWhyItRefusesAProgram) {
  TPeLayout layout = Typical(false, true);
  layout.DebugDirectory = true;
  std::string reader = Build(layout);
  // The same damage as in the test above, this time followed through the command-line tool to what
  // its user sees.
  Put32(reader, DirectoryOffset(false) + 8 * 6, SectionTableOffset(false) + 40 * static_cast<uint32_t>(layout.Sections.size()));
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("reader.exe"), std::vector<uint8_t>(reader.begin(), reader.end()));
  const std::string book = testsupport::BinDir() + "/../book.bin";
  std::string out, err;
  const int rc = testsupport::RunCommand(testsupport::ShellQuote(testsupport::BinDir() + "/quorlin-book") + " pack " +
                                             testsupport::ShellQuote(book) + " -o " + testsupport::ShellQuote(dir.File("out.exe")) +
                                             " --reader " + testsupport::ShellQuote(dir.File("reader.exe")),
                                         &out, &err);
  EXPECT_EQ(rc, 1) << out << err;
  EXPECT_NE(err.find("debug directory lies inside the headers"), std::string::npos) << err;
  // The writer's reason must reach the user and not be replaced by the message for a program that
  // has no book in it.
  EXPECT_EQ(err.find("carries no book"), std::string::npos) << err;
}

TEST(PeWrite, DropsASignatureWithANote) {
  TPeLayout layout = Typical(true, false);
  layout.Overlay = "overlay";
  layout.Certificate = std::string(64, 'S');
  std::string before = Build(layout);
  std::vector<std::string> notes;
  std::string after = WithBookResource(before, "book", &notes);
  ExpectSoundLayout(after);
  TPeFile pe = ParsePe(after);
  // The directory entry must be cleared along with the bytes, or it would point at data that is
  // gone.
  EXPECT_EQ(pe.Directories[DirCertificates].Address, 0u);
  EXPECT_EQ(pe.Directories[DirCertificates].Size, 0u);
  EXPECT_EQ(after.find(std::string(64, 'S')), std::string::npos);
  // The overlay stays at the end; only the signature's alignment padding follows it.
  size_t at = after.rfind("overlay");
  ASSERT_NE(at, std::string::npos);
  // Certificates start at a multiple of 8, so at most 7 zero bytes of padding can follow the 7
  // letters of the overlay.
  EXPECT_LT(after.size() - (at + 7), 8u);
  EXPECT_EQ(after.find_first_not_of('\0', at + 7), std::string::npos);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("signature"), std::string::npos);

  // A signature that is not at the end of the file cannot be cut out safely.
  std::string odd = before + "trailing";
  EXPECT_THROW(WithBookResource(odd, "book"), EPeError);
}

TEST(PeWrite, RefusesProgramsItCannotExtendSafely) {
  struct Case {
    const char *what;
    std::function<void(TPeLayout &)> layout;
    std::function<void(std::string &)> edit;
  };
  // The layout function runs before the file is built and the edit after it; a null one is
  // skipped. For the full header, the table ends at 376 + 3 * 40 = 496, and a fourth entry would
  // need 536 of the 512 bytes. A directory count of 2 leaves only indexes 0 and 1, while resources
  // use index 2.
  std::vector<Case> cases = {
      // 0x200 bytes of headers hold the table of exactly three sections.
      {"header full", [](TPeLayout &s) { s.HeaderSize = 0x200; }, nullptr},
      {"odd file alignment", nullptr, [](std::string &b) { Put32(b, OptionalOffset() + 36, 0x300); }},
      {"section alignment below file alignment", nullptr, [](std::string &b) { Put32(b, OptionalOffset() + 32, 0x100); }},
      {"section past the end of the file", nullptr, [](std::string &b) { b.resize(b.size() - 0x100); }},
      {"no resource directory entry", nullptr, [](std::string &b) { Put32(b, OptionalOffset() + 92, 2); }},
  };
  for (const auto &c : cases) {
    TPeLayout layout = Typical(false, false);
    if (c.layout) c.layout(layout);
    std::string b = Build(layout);
    if (c.edit) c.edit(b);
    EXPECT_THROW(WithBookResource(b, "book"), EPeError) << c.what;
  }
}

TEST(PeWrite, DirectoryIsSortedForTheLoadersSearch) {
  TPeLayout layout = Typical(false, false);
  layout.Resources = {Resource(ResTypeRcData, "ZEBRA", 0, "z"), Resource(ResTypeRcData, "#7", 0, "7"),
                    Resource(ResTypeRcData, "APPLE", 0, "a"), Resource(ResTypeRcData, "#3", 0, "3"),
                    Resource(ResTypeRcData, "MANGO", 0, "m")};
  // The base address goes only into the data entries. Directory and name offsets count from the
  // start of the section, so they can be read here directly.
  std::string section = BuildResourceSection(layout.Resources, 0x5000);
  // Root: one type (10); its directory: 3 named entries first, then 2 ids.
  uint32_t typeDir = Get32(section, 16 + 4) & 0x7FFFFFFF;
  EXPECT_EQ(Get16(section, typeDir + 12), 3);
  EXPECT_EQ(Get16(section, typeDir + 14), 2);
  std::vector<std::string> order;
  for (int i = 0; i < 5; i++) {
    uint32_t name = Get32(section, typeDir + 16 + 8 * i);
    // The high bit separates a name, given as the offset of its string, from a plain number.
    if (name & 0x80000000u) {
      uint32_t off = name & 0x7FFFFFFF;
      std::string s;
      // Characters take two bytes each; cutting them to one is enough for the plain ASCII names
      // used here.
      for (int k = 0; k < Get16(section, off); k++) s.push_back(static_cast<char>(Get16(section, off + 2 + 2 * k)));
      order.push_back(s);
    } else {
      order.push_back("#" + std::to_string(name));
    }
  }
  // Names come first in alphabetical order, then numbers in rising order, whatever order they were
  // added in. A binary search within either group depends on this.
  EXPECT_EQ(order, (std::vector<std::string>{"APPLE", "MANGO", "ZEBRA", "#3", "#7"}));
  // Data entries hold addresses, 8-byte aligned, inside the section.
  auto all = ReadResources(ParsePe(Build([&] {
    // Works on a copy, so the outer layout keeps its own section list and still supplies the
    // expected resources below.
    TPeLayout s = layout;
    s.Sections.push_back({".rsrc", "", 0, 0, true});
    return s;
  }())));
  EXPECT_EQ(Flatten(all), Flatten(layout.Resources));
}

TEST(PeWrite, SameResourceTwiceIsAnError) {
  // The names differ only in case, so with equal type and language they are one resource, and the
  // writer cannot tell which data is meant.
  std::vector<TPeResource> twice = {Resource(ResTypeRcData, "A", 0, "1"), Resource(ResTypeRcData, "a", 0, "2")};
  EXPECT_THROW(BuildResourceSection(twice, 0x1000), EPeError);
}

TEST(PeWrite, SetResourceKeepsTheFirstLanguage) {
  std::vector<TPeResource> all = {Resource(ResTypeRcData, "QUORLIN", 0x409, "old"),
                                  Resource(ResTypeRcData, "QUORLIN", 0x407, "alt"),
                                  Resource(ResTypeIcon, "#1", 0, "icon")};
  // Both language versions are removed and one new entry is appended, which leaves the icon in
  // front. The new entry takes 0x409 from the first match, not 0x407 from the second.
  SetResource(all, TResId::FromId(ResTypeRcData), TResId::FromName("Quorlin"), "new");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Data, "icon");
  EXPECT_EQ(all[1].Data, "new");
  EXPECT_EQ(all[1].Language, 0x409);
}
