/*
 * Checks the byte streams over memory, a string, borrowed memory and a disk file. Rules that hold
 * for all of them, such as length-prefixed strings and the refusal of bad lengths, run over the
 * list from Kinds, where each entry builds its stream from the same bytes and leaves it at
 * position 0. The later tests take one kind at a time, because the kinds differ in what SetSize
 * does to the position and in who owns the bytes.
 */
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error; the
// cast keeps the low eight bits.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Every stream kind over the same initial bytes, so the shared rules are
// checked once for all of them.
struct StreamKind {
  const char *Name;
  std::function<std::unique_ptr<TFile>(const std::string &bytes, testsupport::TempDir &dir)> Make;
};

// Each call of the ptr maker overwrites this string, so only one such stream may be in use at a
// time.
std::string g_ptrBacking; // a TPtrFile borrows its memory

std::vector<StreamKind> Kinds() {
  return {
      {"mem", [](const std::string &b, testsupport::TempDir &) { return std::make_unique<TMemFile>(b); }},
      {"str", [](const std::string &b, testsupport::TempDir &) { return std::make_unique<TStrFile>(b); }},
      {"ptr",
       [](const std::string &b, testsupport::TempDir &) {
         g_ptrBacking = b;
         return std::make_unique<TPtrFile>(g_ptrBacking.data(), static_cast<int32_t>(g_ptrBacking.size()));
       }},
      {"disk",
       [](const std::string &b, testsupport::TempDir &dir) {
         auto f = TDiskFile::Create(dir.File("s.bin"));
         f->Write(b.data(), static_cast<int32_t>(b.size()));
         // Writing leaves the position behind the last byte; without going back to 0 the first
         // read would find no data.
         f->Seek(0);
         return std::unique_ptr<TFile>(std::move(f));
       }},
  };
}

TEST(Streams, ReadStringAndIntOnEveryKind) {
  for (const StreamKind &kind : Kinds()) {
    SCOPED_TRACE(kind.Name);
    testsupport::TempDir dir;
    // Lengths and ints are four bytes, lowest first. The empty string takes bytes 0 to 3, abc
    // takes 4 to 10 with its length, and 78 56 34 12 reads as 0x12345678.
    auto f = kind.Make(Bytes({0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0x78, 0x56, 0x34, 0x12}), dir);
    EXPECT_EQ(f->ReadString(), "");
    EXPECT_EQ(f->GetPosition(), 4);
    EXPECT_EQ(f->ReadString(), "abc");
    EXPECT_EQ(f->GetPosition(), 11);
    EXPECT_EQ(f->ReadInt(), 0x12345678);
    char c;
    EXPECT_EQ(f->Read(&c, 1), 0); // end of data is a short count, not an error
  }
}

// The length is checked against what is left: 4 with three bytes following fails, and so does
// 0x7FFFFFFF with one. A length field of only two bytes gives the same error type.
TEST(Streams, ReadStringRejectsBadLengthsBeforeAllocating) {
  struct Case {
    const char *Name;
    std::string Bytes;
  } cases[] = {
      {"negative", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
      {"past end", Bytes({4, 0, 0, 0, 'a', 'b', 'c'})},
      {"huge", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
      {"length truncated", Bytes({1, 0})},
  };
  for (const StreamKind &kind : Kinds())
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(kind.Name) + " " + c.Name);
      testsupport::TempDir dir;
      auto f = kind.Make(c.Bytes, dir);
      EXPECT_THROW(f->ReadString(), ERangeError);
    }
}

TEST(Streams, ShortReadIntIsAnError) {
  TMemFile f(Bytes({1, 2, 3}));
  EXPECT_THROW(f.ReadInt(), ERangeError);
}

TEST(Streams, MemFileWriteAndSize) {
  TMemFile f;
  // Counts of zero and below write nothing and leave size and position alone.
  f.Write("abc", 0);
  f.Write("abc", -3);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.GetPosition(), 0);
  // Seeking past the end is allowed and does not grow the stream; the write does, filling bytes 0
  // to 4 with zero and ending at size 7.
  f.Seek(5);
  f.Write("xy", 2);
  EXPECT_EQ(f.GetSize(), 7);
  EXPECT_EQ(f.Bytes(), Bytes({0, 0, 0, 0, 0, 'x', 'y'}));
  f.SetSize(3); // below the position: the position moves to the new end
  EXPECT_EQ(f.GetPosition(), 3);
  f.SetSize(6); // growing fills with zero and leaves the position
  EXPECT_EQ(f.GetPosition(), 3);
  EXPECT_EQ(f.Bytes(), std::string(6, '\0'));
}

// Unlike the memory stream, these two leave the position at 5 when the size is cut to 2, and a
// read from there returns 0.
TEST(Streams, StrAndPtrSetSizeKeepPosition) {
  TStrFile s(std::string("abcdef"));
  s.Seek(5);
  s.SetSize(2);
  EXPECT_EQ(s.GetPosition(), 5);
  EXPECT_EQ(s.GetSize(), 2);
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);

  std::string mem = "abcdef";
  TPtrFile p(mem.data(), 6);
  p.Seek(5);
  p.SetSize(2);
  EXPECT_EQ(p.GetPosition(), 5);
  EXPECT_EQ(p.GetSize(), 2);
}

TEST(Streams, PtrFileUnknownSize) {
  std::string mem = "abcdef";
  // A size of 0 means the length is unknown: size and remaining count are then -1 and reads are
  // not cut short, so the caller must stay within the memory.
  TPtrFile p(mem.data(), 0);
  EXPECT_EQ(p.GetSize(), -1);
  EXPECT_EQ(p.Remaining(), -1);
  char buf[6];
  EXPECT_EQ(p.Read(buf, 6), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  p.Seek(1);
  p.Write("Z", 1);
  EXPECT_EQ(mem, "aZcdef");
}

TEST(Streams, StrFileCopiesBeforeWriting) {
  // The stream starts on the caller's string without owning it alone, so the first write has to go
  // to a copy.
  auto shared = std::make_shared<std::string>("hello");
  TStrFile s(shared);
  s.Seek(1);
  s.Write("EY", 2);
  EXPECT_EQ(*shared, "hello");
  EXPECT_EQ(s.Bytes(), "hEYlo");
  // The text is five bytes long, so writing at 7 fills positions 5 and 6 with zero.
  s.Seek(7);
  s.Write("!", 1);
  EXPECT_EQ(s.Bytes(), std::string("hEYlo\0\0!", 8));
}

TEST(Streams, DiskFileOpenCreatesMissingFile) {
  testsupport::TempDir dir;
  std::string name = dir.File("new.bin");
  {
    auto f = TDiskFile::Open(name);
    EXPECT_EQ(f->GetSize(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(name));
}

TEST(Streams, DiskFileOpenKeepsContentCreateEmpties) {
  testsupport::TempDir dir;
  std::string name = dir.File("f.bin");
  {
    // The inner blocks destroy each stream before the next one opens the same file.
    auto f = TDiskFile::Create(name);
    f->Write("12345", 5);
  }
  {
    auto f = TDiskFile::Open(name);
    EXPECT_EQ(f->GetSize(), 5);
    EXPECT_EQ(f->GetPosition(), 0);
    char b[2];
    EXPECT_EQ(f->Read(b, 2), 2);
    f->Write("ab", 2); // read then write at the position
    f->Seek(0);
    char all[5];
    EXPECT_EQ(f->Read(all, 5), 5);
    EXPECT_EQ(std::string(all, 5), "12ab5");
  }
  {
    auto f = TDiskFile::Create(name);
    EXPECT_EQ(f->GetSize(), 0);
  }
}

TEST(Streams, DiskFileSetSize) {
  testsupport::TempDir dir;
  std::string name = dir.File("f.bin");
  auto f = TDiskFile::Create(name);
  f->Write("0123456789", 10);
  f->Seek(4);
  f->SetSize(20); // never lengthened, position kept
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->GetPosition(), 4);
  f->Seek(9);
  f->SetSize(6); // cut, position at the new end
  EXPECT_EQ(f->GetSize(), 6);
  EXPECT_EQ(f->GetPosition(), 6);
  EXPECT_EQ(std::filesystem::file_size(name), 6u);
}

TEST(Streams, DiskFileErrorsCarryTheSystemCode) {
  testsupport::TempDir dir;
  try {
    TDiskFile f(dir.File("missing.bin"), TDiskFile::TMode::OpenExisting);
    FAIL() << "opened a missing file";
  } catch (const EIOError &e) {
    // Code keeps the errno value of the failed open, so callers can tell a missing file from other
    // failures.
    EXPECT_EQ(e.Code, ENOENT);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.bin")));
  EXPECT_THROW(TDiskFile(dir.File("no/such/dir/x"), TDiskFile::TMode::Create), EIOError);
  EXPECT_FALSE(TDiskFile::CanOpenReadWrite(dir.File("missing.bin")));
}

TEST(Streams, BaseClassDefaults) {
  // Position 12 starts past size 10, and GetSize still says 10 after SetSize(3), so the expected
  // 10 comes from GetSize and not from the requested size.
  struct TNull : TFile {
    int32_t Size = 10, Pos = 12;
    int32_t GetSize() override { return Size; }
    int32_t GetPosition() override { return Pos; }
    void Seek(int32_t p) override { Pos = p; }
  } f;
  char b[4];
  EXPECT_EQ(f.Read(b, 4), 0);
  f.SetSize(3); // the base rule: a position past the end moves to the end
  EXPECT_EQ(f.Pos, 10);
}

} // namespace
