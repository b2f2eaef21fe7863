// Byte streams, string lists, named tables, text helpers and the
// name = value parser: the small toolkit every reader of stored data uses.
// All text is single-byte; byte strings are std::string.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Streams. Positions, sizes and counts are signed 32-bit byte counts; stored
// integers are little-endian and copied byte for byte.

class TFile {
public:
  virtual ~TFile() = default;
  virtual int32_t GetSize() = 0;
  // Base rule: a position past the new end moves to the end.
  virtual void SetSize(int32_t size);
  virtual int32_t GetPosition() = 0;
  virtual void Seek(int32_t position) {}
  virtual void Write(const void *buffer, int32_t count) {}
  virtual int32_t Read(void *buffer, int32_t count) { return 0; }

  // Bytes left before the end, or -1 when the size is not known.
  int32_t Remaining();
  // Reads exactly count bytes; a short read is a range error.
  void ReadExact(void *buffer, int32_t count);
  uint8_t ReadByte();
  uint16_t ReadWord();
  int32_t ReadInt();
  // int32 length n followed by n bytes. A negative length, or one that runs
  // past the end of a stream of known size, is a range error raised before
  // anything is allocated.
  std::string ReadString();
};

// A disk file, read and written a byte at a time through the C runtime.
// Every refusal of the system raises EIOError with the system's error code.
class TDiskFile : public TFile {
public:
  enum class TMode {
    Create,       // make the file (or empty it), read and write
    Open,         // open read-write; when that fails, Create
    OpenExisting, // open read-write without ever creating it
    ReadOnly,     // open for reading without ever creating it
  };
  TDiskFile(const std::string &name, TMode mode);
  ~TDiskFile() override;
  TDiskFile(const TDiskFile &) = delete;
  TDiskFile &operator=(const TDiskFile &) = delete;

  static std::unique_ptr<TDiskFile> Create(const std::string &name) {
    return std::make_unique<TDiskFile>(name, TMode::Create);
  }
  static std::unique_ptr<TDiskFile> Open(const std::string &name) {
    return std::make_unique<TDiskFile>(name, TMode::Open);
  }
  // True when the file exists and can be opened for reading and writing.
  static bool CanOpenReadWrite(const std::string &name);

  int32_t GetSize() override;
  void SetSize(int32_t size) override;
  int32_t GetPosition() override;
  void Seek(int32_t position) override;
  void Write(const void *buffer, int32_t count) override;
  int32_t Read(void *buffer, int32_t count) override;
  const std::string &Name() const { return FileName; }

private:
  void Switch(bool writing);
  std::string FileName;
  std::FILE *Handle = nullptr;
  int LastOp = 0; // 0 none, 1 read, 2 write: stdio needs a seek between them
};

// A growable block of memory owned by the stream.
class TMemFile : public TFile {
public:
  TMemFile() = default;
  explicit TMemFile(std::string data) : Data(std::move(data)) {}
  int32_t GetSize() override;
  void SetSize(int32_t size) override;
  int32_t GetPosition() override { return Position; }
  void Seek(int32_t position) override { Position = position; }
  void Write(const void *buffer, int32_t count) override;
  int32_t Read(void *buffer, int32_t count) override;
  const std::string &Bytes() const { return Data; }

private:
  std::string Data;
  int32_t Position = 0;
};

// Memory owned by somebody else. A size of 0 at creation means "not known"
// (-1): the user then guarantees every byte read or written exists.
class TPtrFile : public TFile {
public:
  TPtrFile(const void *memory, int32_t size);
  int32_t GetSize() override { return Size; }
  void SetSize(int32_t size) override { Size = size; }
  int32_t GetPosition() override { return Position; }
  void Seek(int32_t position) override { Position = position; }
  void Write(const void *buffer, int32_t count) override;
  int32_t Read(void *buffer, int32_t count) override;

private:
  uint8_t *Memory;
  int32_t Position = 0;
  int32_t Size;
};

// A shared byte string; the stream takes a private copy before changing it.
class TStrFile : public TFile {
public:
  explicit TStrFile(std::string text) : Text(std::make_shared<std::string>(std::move(text))) {}
  explicit TStrFile(std::shared_ptr<std::string> text) : Text(std::move(text)) {}
  int32_t GetSize() override;
  void SetSize(int32_t size) override;
  int32_t GetPosition() override { return Position; }
  void Seek(int32_t position) override { Position = position; }
  void Write(const void *buffer, int32_t count) override;
  int32_t Read(void *buffer, int32_t count) override;
  const std::string &Bytes() const { return *Text; }

private:
  void MakePrivate();
  std::shared_ptr<std::string> Text;
  int32_t Position = 0;
};

// ---------------------------------------------------------------------------
// Lists and tables.

using strings = std::vector<std::string>;
using tstorage = std::vector<strings>;

// Rows of named cells; Columns[c][r] is the cell of column c in row r and
// column 0 holds the row names. All columns have the same length.
struct ttable {
  int32_t Cursor = -1;
  tstorage Columns;
  strings Names;
};

// Reads one stored string list (int32 count, then count x (int32 length,
// bytes)) from the front of source and removes those bytes. A damaged list
// decodes as far as it goes and leaves the source unchanged.
strings DecodeStrings(std::string &source);
void DecodeTable(std::string &source, ttable &table);

// Position of the first element from start on that equals (exact) or
// contains the text; -1 when none or when start lies beyond the list.
int32_t FindString(const std::string &text, const strings &list, bool exact, bool caseSensitive,
                   int32_t start = 0);
strings SplitString(const std::string &text, const std::string &separator);

void InitTable(ttable &table, const strings &columnNames);
int32_t FindRow(const ttable &table, const std::string &name);
std::string ValueOf(const ttable &table, const std::string &name);
void SetValue(ttable &table, const std::string &name, const strings &values);
int32_t RowCount(const ttable &table);
void ResetCursor(ttable &table);
bool NextRow(ttable &table);
std::string CurrentName(const ttable &table);
std::string CurrentValue(const ttable &table);

// ---------------------------------------------------------------------------
// Text helpers. A letter is one of A-Z, a-z whatever the code page.

std::string ToLowerAscii(const std::string &text);
std::string ToUpperAscii(const std::string &text);
std::string TrimSpaces(const std::string &text); // byte 32 only
// Head before the first separator; text keeps what follows (or becomes empty).
std::string SplitAt(std::string &text, const std::string &separator);
// 1-based position of the first occurrence at or after start (0 and 1 both
// mean the beginning), 0 when none. Boyer-Moore-Horspool.
int32_t FindFrom(const std::string &text, int32_t start, const std::string &pattern);
int32_t CountOf(const std::string &text, const std::string &pattern);
// Replaces up to limit (-1 = all) occurrences, left to right, no overlap.
int32_t ReplaceAll(const std::string &pattern, const std::string &replacement, std::string &text,
                   int32_t limit = -1);
std::string IntToText(int32_t value);
int32_t TextToInt(const std::string &text);
bool TextToFlag(const std::string &text);

// Millisecond tick count of the system (wraps after about 49.7 days).
int64_t Ticks();
void StartStopwatch();
int32_t StopwatchElapsed();

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
// Brings value into the range between the smaller and the larger of a and b.
inline void Clamp(int32_t &value, int32_t a, int32_t b) {
  int32_t lo = Min(a, b), hi = Max(a, b);
  if (value < lo) value = lo;
  if (value > hi) value = hi;
}

// ---------------------------------------------------------------------------
// name = value texts: one row per distinct name in a ("name", "value") table;
// comment lines are kept under the names #0, #1, ...
void ParseSettings(const std::string &text, ttable &table);
