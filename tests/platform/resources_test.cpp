// The program's own resources on Linux: the archive appended to the program
// file, FindResourceA in a program that carries one, and the icon and cursor
// files read from it.
#include "base/appendres.h"
#include "base/errors.h"
#include "platform/emulation/user_internal.h"
#include "platform/headless/headless.h"
#include "platform/win32.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>

using appendres::ResName;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Appends the low bytes of v, lowest first: Put(s, 0x1234, 2) adds 34 12. Higher bytes that do not
// fit are dropped.
void Put(std::string &s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// An .ico (type 1) or .cur (type 2) file with one 32-bit image: w x h pixels of
// one colour, alpha as given, and the AND mask all clear.
std::string IconFile(int type, int w, int h, uint32_t argb, int hotX = 0, int hotY = 0) {
  std::string img;
  Put(img, 40, 4);
  Put(img, static_cast<uint32_t>(w), 4);
  // Icon images give twice the height, because the field counts the rows of the colour picture and
  // of the AND mask together.
  Put(img, static_cast<uint32_t>(2 * h), 4);
  Put(img, 1, 2);
  Put(img, 32, 2);
  // The remaining fields of the bitmap header, all zero: 16 bytes so far and 24 here make the 40
  // stated in its first field.
  for (int i = 0; i < 6; i++) Put(img, 0, 4);
  for (int i = 0; i < w * h; i++) Put(img, argb, 4);
  // Mask rows hold one bit a pixel and are padded to 32 bits: widths of 16 and 32 both take 4
  // bytes, 33 would take 8.
  int andStride = ((w + 31) / 32) * 4;
  img.append(static_cast<size_t>(andStride) * h, '\0');
  std::string f;
  Put(f, 0, 2);
  Put(f, static_cast<uint32_t>(type), 2);
  Put(f, 1, 2);
  // The directory has one byte for each side, and the format writes 256 as 0, which the masking
  // gives.
  Put(f, static_cast<uint32_t>(w & 0xFF), 1);
  Put(f, static_cast<uint32_t>(h & 0xFF), 1);
  Put(f, 0, 2);
  // The same two fields mean different things: the hot spot in a cursor file, the colour planes
  // and bits per pixel in an icon file.
  Put(f, type == 2 ? static_cast<uint32_t>(hotX) : 1, 2);
  Put(f, type == 2 ? static_cast<uint32_t>(hotY) : 32, 2);
  Put(f, static_cast<uint32_t>(img.size()), 4);
  // The image starts right after the 6-byte file header and this single 16-byte directory entry.
  Put(f, 22, 4);
  return f + img;
}

TEST(AppendRes, EntriesRoundTripAndNamesCompareWithoutCase) {
  std::string program = "\x7f" "ELF pretend program bytes";
  std::string book(70000, 'b');
  // A first byte unlike the rest makes an offset that is wrong by even one byte show in the
  // comparison below.
  book[0] = 'Q';
  std::string file = appendres::Append(program, {{ResName::Num(10), ResName::Parse("QUORLIN"), book},
                                                 {ResName::Parse("#3"), ResName::Parse("MainIcon"), "icon"},
                                                 {ResName::Parse("CUSTOM"), ResName::Parse("#7"), ""}});
  appendres::Directory d;
  ASSERT_TRUE(appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(file.data()), file.size(), d));
  EXPECT_EQ(d.ProgramSize, program.size());
  ASSERT_EQ(d.Entries.size(), 3u);
  // "#10" and Num(10) are the same name, and text names match in any case.
  const appendres::Entry *e = d.Find(ResName::Parse("#10"), ResName::Parse("quorlin"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(file.substr(e->Offset, e->Size), book);
  ASSERT_NE(d.Find(ResName::Num(3), ResName::Parse("MAINICON")), nullptr);
  ASSERT_NE(d.Find(ResName::Parse("custom"), ResName::Num(7)), nullptr);
  EXPECT_EQ(d.Find(ResName::Parse("CUSTOM"), ResName::Parse("7")), nullptr); // "7" is a text name
  EXPECT_EQ(d.Find(ResName::Num(10), ResName::Parse("QUORLIN2")), nullptr);
  EXPECT_EQ(appendres::Strip(file), program);
  std::string out;
  EXPECT_TRUE(appendres::Extract(file, ResName::Num(3), ResName::Parse("mainicon"), out));
  EXPECT_EQ(out, "icon");
  EXPECT_FALSE(appendres::Extract(program, ResName::Num(3), ResName::Parse("mainicon"), out));
}

TEST(AppendRes, AppendingAgainReplacesTheArchiveAndKeepsOtherEntries) {
  std::string program = "program";
  std::string once = appendres::Append(program, {{ResName::Num(10), ResName::Parse("QUORLIN"), "old book"},
                                                 {ResName::Num(3), ResName::Parse("MAINICON"), "icon"}});
  // The input already carries an archive. Its icon entry is taken over, and the book is replaced
  // although its name is in another case. Stripping then gives the bare program, so archives do
  // not pile up.
  std::string twice = appendres::Append(once, {{ResName::Num(10), ResName::Parse("quorlin"), "new book"}});
  appendres::Directory d;
  ASSERT_TRUE(appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(twice.data()), twice.size(), d));
  ASSERT_EQ(d.Entries.size(), 2u);
  std::string out;
  ASSERT_TRUE(appendres::Extract(twice, ResName::Num(10), ResName::Parse("QUORLIN"), out));
  EXPECT_EQ(out, "new book");
  ASSERT_TRUE(appendres::Extract(twice, ResName::Num(3), ResName::Parse("MAINICON"), out));
  EXPECT_EQ(out, "icon");
  EXPECT_EQ(appendres::Strip(twice), program);
  EXPECT_EQ(twice.find("old book"), std::string::npos);
}

TEST(AppendRes, FilesWithoutAnArchiveHaveNone) {
  appendres::Directory d;
  for (std::string f : {std::string(), std::string("short"), std::string(100, 'x')})
    EXPECT_FALSE(appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(f.data()), f.size(), d));
}

TEST(AppendRes, DamagedArchivesAreErrorsNeverCrashes) {
  // One short entry keeps the layout fixed. The cases below count back from t, where the directory
  // ends, so another entry or a longer name would move the bytes they change.
  std::string good = appendres::Append("prog", {{ResName::Num(10), ResName::Parse("QUORLIN"), "book bytes"}});
  size_t t = good.size() - appendres::TrailerSize;
  auto set64 = [](std::string &s, size_t at, uint64_t v) {
    for (int i = 0; i < 8; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char *What;
    std::function<void(std::string &)> Damage;
  };
  const Case cases[] = {
      {"directory offset past the end", [&](std::string &s) { set64(s, t + 24, s.size()); }},
      {"archive start after the directory", [&](std::string &s) { set64(s, t + 16, s.size() - 40); }},
      {"directory length wrong", [&](std::string &s) { s[t + 8] = static_cast<char>(s[t + 8] + 1); }},
      {"impossible count", [&](std::string &s) { s[t - 33] = '\x7f'; }}, // the count's low byte
      {"entry beyond the archive", [&](std::string &s) { s[t - 8] = '\x70'; }}, // the size's low byte
      {"unknown name kind", [&](std::string &s) { s[t - 29] = 9; }},
  };
  for (const Case &c : cases) {
    // Every case starts from a fresh copy, so each error comes from one kind of damage alone.
    std::string bad = good;
    c.Damage(bad);
    appendres::Directory d;
    EXPECT_THROW(appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), d), EUnpackError)
        << c.What;
  }
  // Every single-byte change either still reads or is an error.
  for (size_t i = 0; i < good.size(); i++) {
    std::string bad = good;
    // XOR with a value that is not zero changes the byte whatever it was.
    bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    appendres::Directory d;
    try {
      // Three outcomes are fine: no archive recognised, EUnpackError, or a directory whose entries
      // all end inside the file. Any other exception fails the test.
      if (appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(bad.data()), bad.size(), d)) {
        for (const appendres::Entry &e : d.Entries) EXPECT_LE(e.Offset + e.Size, bad.size());
      }
    } catch (const EUnpackError &) {
    }
  }
}

TEST(IconFiles, PicturesAndHotSpotsAreRead) {
  std::string ico = IconFile(1, 16, 16, 0x80FF0000);
  qplat::IconImage img;
  ASSERT_TRUE(qplat::DecodeIconFile(reinterpret_cast<const uint8_t *>(ico.data()), ico.size(), img, nullptr));
  EXPECT_EQ(img.Width, 16);
  EXPECT_EQ(img.Height, 16);
  EXPECT_EQ(img.Argb[0], 0x80FF0000u);
  std::string cur = IconFile(2, 32, 32, 0x00000000, 5, 1); // no alpha: the AND mask decides
  ASSERT_TRUE(qplat::DecodeIconFile(reinterpret_cast<const uint8_t *>(cur.data()), cur.size(), img, nullptr));
  EXPECT_EQ(img.HotX, 5);
  EXPECT_EQ(img.HotY, 1);
  // The mask is clear, which means opaque, so the black pixels get full alpha although the file
  // gives them none.
  EXPECT_EQ(img.Argb[0], 0xFF000000u);
}

TEST(IconFiles, HostileFilesAreRefused) {
  std::string good = IconFile(1, 16, 16, 0xFF00FF00);
  // The cut at 30 ends inside the 40-byte image header, which starts at 22. Taking 100 bytes off
  // the end removes the 64-byte mask and the last 36 bytes of pixels.
  std::vector<std::string> bad = {"", "\0\0\1\0", good.substr(0, 30), good.substr(0, good.size() - 100)};
  std::string huge = good;
  // The width is stored 4 bytes into the image header, lowest byte first, so 00 10 reads as
  // 0x1000.
  huge[22 + 4] = '\x00', huge[22 + 5] = '\x10'; // width 4096
  bad.push_back(huge);
  std::string offset = good;
  // The image offset field starts at 18. With its three low bytes set it reads 0x00FFFFFF, far
  // past the end of this 1150-byte file.
  offset[18] = '\xff', offset[19] = '\xff', offset[20] = '\xff';
  bad.push_back(offset);
  std::string depth = good;
  depth[22 + 14] = 7;
  bad.push_back(depth);
  for (const std::string &b : bad) {
    qplat::IconImage img;
    std::string error;
    EXPECT_FALSE(qplat::DecodeIconFile(reinterpret_cast<const uint8_t *>(b.data()), b.size(), img, &error));
    EXPECT_FALSE(error.empty());
  }
  // The first 200 bytes cover all the headers, which end at 62, and some pixels. The result is not
  // checked, because a changed pixel still makes a valid picture; the call only has to return.
  for (size_t i = 0; i < good.size() && i < 200; i++) {
    std::string b = good;
    b[i] = static_cast<char>(b[i] ^ 0xA5);
    qplat::IconImage img;
    qplat::DecodeIconFile(reinterpret_cast<const uint8_t *>(b.data()), b.size(), img, nullptr);
  }
}

// Runs inside a copy of this test program that carries resources; the parent
// below makes the copy and checks that this passed.
TEST(ResourcesChild, FindsWhatItsOwnFileCarries) {
  // The variable is both the switch for this test and the path of a file with the book bytes to
  // expect.
  const char *expect = std::getenv("QUORLIN_RESOURCE_CHILD");
  if (!expect) GTEST_SKIP() << "runs only inside a program carrying resources";
  qplat::headless::Enable();
  std::string book = Slurp(expect);
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(self, "QUORLIN", RT_RCDATA);
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(SizeofResource(self, res), book.size());
  const void *data = LockResource(LoadResource(self, res));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, book.data(), book.size()), 0);
  // A null module means the program itself, and RT_RCDATA is type 10, so this names the same entry
  // and must give the same handle.
  EXPECT_EQ(FindResourceA(nullptr, "quorlin", MAKEINTRESOURCEA(10)), res);
  // The type is part of the key: the book's name under another type finds nothing.
  EXPECT_EQ(FindResourceA(self, "QUORLIN", RT_ICON), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));

  HICON icon = LoadIconA(self, "MAINICON");
  ASSERT_NE(icon, nullptr);
  const qplat::IconImage *img = qplat::IconImageOf(icon);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width, 32);
  HCURSOR hand = LoadCursorA(self, "HANDPOINT");
  ASSERT_NE(qplat::IconImageOf(hand), nullptr);
  EXPECT_EQ(qplat::IconImageOf(hand)->HotX, 6);
  // Loading the cursor again, under a name in another case, gives the same handle and not a second
  // cursor.
  EXPECT_EQ(LoadCursorA(self, "handpoint"), hand);
  // A cursor the program does not carry falls back to the system hand.
  HCURSOR fallback = LoadCursorA(self, "NOSUCHCURSOR");
  EXPECT_EQ(qplat::SystemCursorOf(fallback), 1);
  EXPECT_EQ(fallback, LoadCursorA(nullptr, IDC_HAND));
}

TEST(Resources, AProgramFindsTheResourcesAppendedToItsFile) {
  testsupport::TempDir dir;
  std::string self = qplat::SelfPath();
  std::string program = Slurp(self);
  ASSERT_FALSE(program.empty());
  std::string book;
  // i * 7 alone would repeat every 256 bytes. Adding i >> 8 makes each block differ from the one
  // before, so data read from a wrong offset does not match.
  for (int i = 0; i < 100000; i++) book.push_back(static_cast<char>(i * 7 + (i >> 8)));
  std::string file = appendres::Append(program, {{ResName::Num(10), ResName::Parse("QUORLIN"), book},
                                                 {ResName::Num(3), ResName::Parse("MAINICON"), IconFile(1, 32, 32, 0xFF3366CC)},
                                                 {ResName::Num(1), ResName::Parse("HANDPOINT"), IconFile(2, 32, 32, 0xFF000000, 6, 0)}});
  std::string copy = dir.File("carrier");
  // The stream is a temporary that closes at the end of the statement. The copy must be complete
  // and closed before it runs, since Linux refuses to execute a file that is open for writing.
  std::ofstream(copy, std::ios::binary) << file;
  chmod(copy.c_str(), 0755);
  std::ofstream(dir.File("book"), std::ios::binary) << book;
  std::string out, err;
  int rc = testsupport::RunCommand("QUORLIN_RESOURCE_CHILD='" + dir.File("book") + "' '" + copy +
                                       "' --gtest_filter=ResourcesChild.* --gtest_color=no",
                                   &out, &err);
  EXPECT_EQ(rc, 0) << out << err;
  // The exit code is not enough: a child that skipped its test, or whose filter matched none, also
  // returns 0.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

TEST(Resources, AProgramWithoutAnArchiveHasNoResources) {
  qplat::headless::Enable();
  EXPECT_EQ(FindResourceA(nullptr, "QUORLIN", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x1234), "QUORLIN", RT_RCDATA), nullptr);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "MAINICON"), nullptr);
  char name[8];
  // When the buffer is too small the call returns the buffer's size, sets the error and still ends
  // the text with a zero, leaving 7 characters of the path.
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), sizeof name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(name[7], '\0');
  char full[4096];
  // When the path fits, the result is its length without the ending zero.
  DWORD n = GetModuleFileNameA(nullptr, full, sizeof full);
  EXPECT_EQ(std::string(full, n), qplat::SelfPath());
}

} // namespace
