/*
 * Moves stored bytes into typed values and named tables, and holds the text routines both steps
 * use. The stream classes supply Read, GetPosition and GetSize, on which the shared TFile readers
 * build integers and length-prefixed strings. DecodeStrings and DecodeTable work on a byte string
 * instead and consume it from the front, so lists stored one after another are decoded by repeated
 * calls on the same string. A ttable carries its own cursor: ResetCursor puts it before the first
 * row, and NextRow must succeed before CurrentName or CurrentValue is asked. FindFrom is the
 * search under splitting, counting and replacing; its positions are 1-based with 0 for no match,
 * while list and row indexes are 0-based with -1.
 */
#include "bookdata/myclasses.h"

#include "base/errors.h"
#include "base/regularfile.h"
#include "platform/win32.h"
#include "base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// ---------------------------------------------------------------------------
// TFile

void TFile::SetSize(int32_t size) {
  if (GetPosition() > GetSize()) Seek(GetSize());
}

// A position at or past the end gives 0, so -1 keeps its single meaning of an unknown size.
// ReadString relies on that to decide whether it can check a length beforehand.
int32_t TFile::Remaining() {
  int32_t size = GetSize();
  if (size < 0) return -1;
  int32_t pos = GetPosition();
  if (pos < 0 || pos >= size) return 0;
  return size - pos;
}

void TFile::ReadExact(void *buffer, int32_t count) {
  if (count < 0) throw ERangeError("negative read length " + std::to_string(count));
  int32_t got = Read(buffer, count);
  // Read has already moved the position by got, so subtracting it names the offset where the read
  // began. The position is not put back after the error.
  if (got != count)
    throw ERangeError("read of " + std::to_string(count) + " bytes at offset " + std::to_string(GetPosition() - got) +
                      " runs past the end of the data");
}

uint8_t TFile::ReadByte() {
  uint8_t b;
  ReadExact(&b, 1);
  return b;
}

uint16_t TFile::ReadWord() {
  uint8_t b[2];
  ReadExact(b, 2);
  // Putting the value together from single bytes makes the result independent of the machine's
  // byte order: 34 12 (hex) gives 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int32_t TFile::ReadInt() {
  uint8_t b[4];
  ReadExact(b, 4);
  // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
  // not fit a signed int when shifted by 24. The final cast restores the sign: four FF bytes give
  // -1.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

std::string TFile::ReadString() {
  int32_t at = GetPosition();
  int32_t n = ReadInt();
  if (n < 0) throw ERangeError("negative string length " + std::to_string(n) + " at offset " + std::to_string(at));
  int32_t left = Remaining();
  // The check must come before the string is allocated, or a damaged length could ask for up to 2
  // GiB. With an unknown size (left is -1) it is skipped and the length is taken as it stands.
  if (left >= 0 && n > left)
    throw ERangeError("string length " + std::to_string(n) + " at offset " + std::to_string(at) + " runs past the end (" +
                      std::to_string(left) + " bytes remain)");
  std::string s(static_cast<size_t>(n), '\0');
  if (n > 0) ReadExact(s.data(), n);
  return s;
}

// ---------------------------------------------------------------------------
// TDiskFile

static int SystemError() { return errno != 0 ? errno : EIO; }

TDiskFile::TDiskFile(const std::string &name, TMode mode) : FileName(name) {
  switch (mode) {
  case TMode::Create: Handle = OpenRegularFile(name, "w+b"); break;
  case TMode::Open:
    try {
      Handle = OpenRegularFile(name, "r+b");
    } catch (const EIOError &e) {
      // Creation is tried just for a missing file. The "w+b" mode empties whatever it opens, so
      // falling back to it after another error, such as a denied access, could destroy an existing
      // file.
      if (e.Code != ENOENT) throw;
      Handle = OpenRegularFile(name, "w+b");
    }
    break;
  case TMode::OpenExisting: Handle = OpenRegularFile(name, "r+b"); break;
  case TMode::ReadOnly: Handle = OpenRegularFile(name, "rb"); break;
  }
}

TDiskFile::~TDiskFile() {
  if (Handle) std::fclose(Handle);
}

bool TDiskFile::CanOpenReadWrite(const std::string &name) {
  try {
    // The "r+b" mode neither creates nor empties a file, so the probe leaves the disk as it was.
    std::fclose(OpenRegularFile(name, "r+b"));
    return true;
  } catch (const EIOError &) {
    return false;
  }
}

// The C library requires a positioning call between a read and a write on the same handle. A seek
// by 0 from the current place satisfies that without moving. LastOp changes after the seek has
// succeeded, so a failed switch is tried again by the next call.
void TDiskFile::Switch(bool writing) {
  int op = writing ? 2 : 1;
  if (LastOp != 0 && LastOp != op) {
    errno = 0;
    if (std::fseek(Handle, 0, SEEK_CUR) != 0) throw EIOError("seek in " + FileName, SystemError());
  }
  LastOp = op;
}

int32_t TDiskFile::GetSize() {
  errno = 0;
  // Bytes still in the write buffer must reach the file, or the end found below could leave them
  // out.
  if (LastOp == 2 && std::fflush(Handle) != 0) throw EIOError("flush of " + FileName, SystemError());
  long pos = std::ftell(Handle);
  if (pos < 0 || std::fseek(Handle, 0, SEEK_END) != 0) throw EIOError("seek in " + FileName, SystemError());
  long end = std::ftell(Handle);
  if (end < 0 || std::fseek(Handle, pos, SEEK_SET) != 0) throw EIOError("seek in " + FileName, SystemError());
  // The seeks above count as the positioning call between reading and writing, so the next
  // operation may go either way without another one. The old position is already restored here,
  // and the size error below therefore leaves it intact.
  LastOp = 0;
  if (end > INT32_MAX) throw ERangeError("file " + FileName + " is larger than 2 GiB");
  return static_cast<int32_t>(end);
}

void TDiskFile::SetSize(int32_t size) {
  int32_t current = GetSize();
  if (size > current) return; // a disk file is never lengthened this way
  if (size < current) {
    if (size < 0) throw EIOError("negative size for " + FileName, EINVAL);
    // Cutting leaves the position at the new end, even when it was lower before. The flush must
    // precede the resize, which goes by file name and knows nothing of this handle's buffer: bytes
    // flushed later could lengthen the file again.
    Seek(size);
    errno = 0;
    if (std::fflush(Handle) != 0) throw EIOError("flush of " + FileName, SystemError());
    std::error_code ec;
    std::filesystem::resize_file(FileName, static_cast<uintmax_t>(size), ec);
    if (ec) throw EIOError("cannot cut " + FileName + ": " + ec.message(), ec.value());
  }
  TFile::SetSize(size);
}

int32_t TDiskFile::GetPosition() {
  errno = 0;
  long pos = std::ftell(Handle);
  if (pos < 0) throw EIOError("position in " + FileName, SystemError());
  return static_cast<int32_t>(pos);
}

void TDiskFile::Seek(int32_t position) {
  errno = 0;
  if (position < 0 || std::fseek(Handle, position, SEEK_SET) != 0)
    throw EIOError("seek to " + std::to_string(position) + " in " + FileName, position < 0 ? EINVAL : SystemError());
  LastOp = 0;
}

void TDiskFile::Write(const void *buffer, int32_t count) {
  if (count <= 0) return;
  Switch(true);
  errno = 0;
  if (std::fwrite(buffer, 1, static_cast<size_t>(count), Handle) != static_cast<size_t>(count))
    throw EIOError("write to " + FileName, SystemError());
}

int32_t TDiskFile::Read(void *buffer, int32_t count) {
  if (count <= 0) return 0;
  Switch(false);
  errno = 0;
  size_t got = std::fread(buffer, 1, static_cast<size_t>(count), Handle);
  if (got < static_cast<size_t>(count) && std::ferror(Handle)) {
    // The code is saved before the error mark is cleared, and clearing it lets the stream be used
    // again after the exception.
    int code = SystemError();
    std::clearerr(Handle);
    throw EIOError("read from " + FileName, code);
  }
  std::clearerr(Handle); // end of file is no error
  return static_cast<int32_t>(got);
}

// ---------------------------------------------------------------------------
// TMemFile

int32_t TMemFile::GetSize() { return static_cast<int32_t>(Data.size()); }

void TMemFile::SetSize(int32_t size) {
  if (size < 0) throw ERangeError("negative stream size " + std::to_string(size));
  // Added bytes are zero. The base method then pulls a position beyond the new end back to it,
  // which is why the resize comes first.
  Data.resize(static_cast<size_t>(size));
  TFile::SetSize(size);
}

void TMemFile::Write(const void *buffer, int32_t count) {
  if (count <= 0) return;
  // Seek accepts any value, so a negative position is caught here, at the first use.
  if (Position < 0) throw ERangeError("write at negative position " + std::to_string(Position));
  int32_t end = CheckedAdd(Position, count);
  // Writing past the end fills the gap with zero bytes: with 4 bytes stored, a write of 2 at
  // position 10 gives a size of 12, and bytes 4 to 9 are zero.
  if (static_cast<size_t>(end) > Data.size()) Data.resize(static_cast<size_t>(end));
  std::memcpy(Data.data() + Position, buffer, static_cast<size_t>(count));
  Position = end;
}

int32_t TMemFile::Read(void *buffer, int32_t count) {
  int32_t size = GetSize();
  if (count <= 0 || Position < 0 || Position >= size) return 0;
  int32_t n = Min(count, size - Position);
  std::memcpy(buffer, Data.data() + Position, static_cast<size_t>(n));
  Position += n;
  return n;
}

// ---------------------------------------------------------------------------
// TPtrFile

TPtrFile::TPtrFile(const void *memory, int32_t size)
    : Memory(static_cast<uint8_t *>(const_cast<void *>(memory))), Size(size == 0 ? -1 : size) {}

int32_t TPtrFile::Read(void *buffer, int32_t count) {
  if (count <= 0) return 0;
  int32_t n = count;
  // Without a known size there is no end to stop at, so the full count is copied and a short read
  // cannot occur.
  if (Size >= 0) {
    if (Position < 0 || Position >= Size) return 0;
    n = Min(count, Size - Position);
  }
  std::memcpy(buffer, Memory + Position, static_cast<size_t>(n));
  Position += n;
  return n;
}

void TPtrFile::Write(const void *buffer, int32_t count) {
  if (count <= 0) return;
  std::memcpy(Memory + Position, buffer, static_cast<size_t>(count));
  Position += count;
}

// ---------------------------------------------------------------------------
// TStrFile

void TStrFile::MakePrivate() {
  // The copy is made just when another holder shares the string. That holder keeps the old text,
  // and this stream changes its own from then on. It must run before each change to Text.
  if (Text.use_count() > 1) Text = std::make_shared<std::string>(*Text);
}

int32_t TStrFile::GetSize() { return static_cast<int32_t>(Text->size()); }

void TStrFile::SetSize(int32_t size) {
  if (size < 0) throw ERangeError("negative stream size " + std::to_string(size));
  MakePrivate();
  Text->resize(static_cast<size_t>(size));
}

int32_t TStrFile::Read(void *buffer, int32_t count) {
  int32_t size = GetSize();
  if (count <= 0 || Position < 0 || Position >= size) return 0;
  int32_t n = Min(count, size - Position);
  std::memcpy(buffer, Text->data() + Position, static_cast<size_t>(n));
  Position += n;
  return n;
}

void TStrFile::Write(const void *buffer, int32_t count) {
  if (count <= 0) return;
  if (Position < 0) throw ERangeError("write at negative position " + std::to_string(Position));
  int32_t end = CheckedAdd(Position, count);
  MakePrivate();
  if (static_cast<size_t>(end) > Text->size()) Text->resize(static_cast<size_t>(end));
  std::memcpy(Text->data() + Position, buffer, static_cast<size_t>(count));
  Position = end;
}

// ---------------------------------------------------------------------------
// Lists and tables

static bool TakeInt(const std::string &s, size_t &pos, int32_t &value) {
  // Expects pos to be at most the size, since the subtraction is unsigned. On failure neither pos
  // nor value changes.
  if (s.size() - pos < 4) return false;
  const auto *b = reinterpret_cast<const uint8_t *>(s.data() + pos);
  value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
  pos += 4;
  return true;
}

// Damage has two outcomes. A missing count, or a count larger than the bytes left, empties the
// source and gives an empty list. A damaged element leaves the source whole and gives a list of
// the full count, with empty strings from that element on. An intact list of "ab" and "" takes 4 +
// 4 + 2 + 4 = 14 bytes off the front.
strings DecodeStrings(std::string &source) {
  strings list;
  size_t pos = 0;
  int32_t k;
  if (!TakeInt(source, pos, k)) {
    source.clear();
    return list;
  }
  if (k < 0) throw ERangeError("negative string count " + std::to_string(k));
  // Every element needs at least its length field, so a count above the remaining bytes cannot be
  // true. The test also bounds the resize below by the size of the data.
  if (static_cast<size_t>(k) > source.size() - pos) {
    source.clear();
    return list;
  }
  list.resize(static_cast<size_t>(k));
  for (int32_t i = 0; i < k; i++) {
    int32_t n;
    // A damaged element stops the decoding; the source stays as it was.
    if (!TakeInt(source, pos, n) || n < 0 || static_cast<size_t>(n) > source.size() - pos) return list;
    list[static_cast<size_t>(i)].assign(source, pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
  }
  source.erase(0, pos);
  return list;
}

void DecodeTable(std::string &source, ttable &table) {
  table.Names = DecodeStrings(source);
  // With fewer than 4 bytes left there is no column count, and Columns keeps what it held before
  // the call.
  if (source.size() > 3) {
    size_t pos = 0;
    int32_t c;
    TakeInt(source, pos, c);
    source.erase(0, 4);
    if (c < 0) throw ERangeError("negative column count " + std::to_string(c));
    // A damaged count may name far more columns than the bytes hold. Once a
    // column takes no bytes (the source is used up, or its list is damaged
    // and leaves the source as it was) every later column decodes the same;
    // those are kept only up to the named columns and the two every lookup
    // reads, so that the allocation follows the bytes, not the count.
    const size_t count = static_cast<size_t>(c);
    const size_t kept = std::max<size_t>(table.Names.size(), 2);
    table.Columns.clear();
    while (table.Columns.size() < count) {
      const size_t before = source.size();
      table.Columns.push_back(DecodeStrings(source));
      // Example: a count of 1000000, three names, and a second column that takes no bytes. Columns
      // then holds 2 lists, upTo is min(1000000, max(3, 2)) = 3, and one copy of the last list is
      // added before the loop ends.
      if (source.size() == before) {
        const size_t upTo = std::min(count, std::max(kept, table.Columns.size()));
        table.Columns.resize(upTo, table.Columns.back());
        break;
      }
    }
  }
  ResetCursor(table);
}

int32_t FindString(const std::string &text, const strings &list, bool exact, bool caseSensitive, int32_t start) {
  if (start < 0) throw ERangeError("list position " + std::to_string(start));
  std::string wanted = caseSensitive ? text : ToLowerAscii(text);
  for (size_t i = static_cast<size_t>(start); i < list.size(); i++) {
    const std::string element = caseSensitive ? list[i] : ToLowerAscii(list[i]);
    // An empty text can match in exact mode, against an empty element. In the containing mode it
    // finds nothing, because FindFrom returns 0 for an empty pattern.
    if (exact ? element == wanted : FindFrom(element, 0, wanted) > 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Empty parts are kept: "a,,b" gives "a", "", "b", and "a," gives "a", "". The result has at least
// one part, even for an empty text, and an empty separator returns the text whole.
strings SplitString(const std::string &text, const std::string &separator) {
  strings parts;
  int32_t from = 1;
  for (;;) {
    int32_t at = separator.empty() ? 0 : FindFrom(text, from, separator);
    if (at == 0) {
      parts.push_back(text.substr(static_cast<size_t>(from - 1)));
      return parts;
    }
    parts.push_back(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(at - from)));
    from = at + static_cast<int32_t>(separator.size());
  }
}

// Rows already in the table survive, so ParseSettings on a filled table adds to it and overwrites
// equal names. Columns beyond the new names are dropped.
void InitTable(ttable &table, const strings &columnNames) {
  table.Names.assign(1, "name");
  table.Names.insert(table.Names.end(), columnNames.begin(), columnNames.end());
  size_t rows = table.Columns.empty() ? 0 : table.Columns[0].size();
  // New columns get one empty cell per existing row so all columns stay equally long.
  table.Columns.resize(table.Names.size(), strings(rows));
}

// Names are compared with case, and the first of several equal names wins; later ones cannot be
// reached by name.
int32_t FindRow(const ttable &table, const std::string &name) {
  if (table.Columns.empty()) return -1;
  const strings &names = table.Columns[0];
  for (size_t r = 0; r < names.size(); r++)
    if (names[r] == name) return static_cast<int32_t>(r);
  return -1;
}

// A missing row and an empty cell both give an empty string; FindRow tells them apart.
std::string ValueOf(const ttable &table, const std::string &name) {
  int32_t row = FindRow(table, name);
  if (row < 0 || table.Columns.size() < 2) return std::string();
  return CheckedAt(table.Columns[1], row, "table column 1");
}

void SetValue(ttable &table, const std::string &name, const strings &values) {
  int32_t row = FindRow(table, name);
  if (row < 0) {
    // All columns grow together, which keeps them equally long; the new row's index is then the
    // last one of column 0. That column must already exist, so InitTable or DecodeTable comes
    // first.
    for (auto &column : table.Columns) column.emplace_back();
    row = static_cast<int32_t>(CheckedAt(table.Columns, 0, "table column").size()) - 1;
    table.Columns[0][static_cast<size_t>(row)] = name;
  }
  // Surplus values are ignored. With too few, the remaining cells keep their old content in an
  // existing row and stay empty in a new one.
  for (size_t i = 0; i < values.size() && i + 1 < table.Columns.size(); i++)
    CheckedAt(table.Columns[i + 1], row, "table row") = values[i];
}

int32_t RowCount(const ttable &table) {
  return table.Columns.empty() ? 0 : static_cast<int32_t>(table.Columns[0].size());
}

void ResetCursor(ttable &table) { table.Cursor = -1; }

bool NextRow(ttable &table) {
  // Starting from -1, the first call lands on row 0. After the last row the cursor stays beyond
  // the end, so another pass needs ResetCursor.
  table.Cursor = CheckedAdd(table.Cursor, 1);
  return table.Cursor < RowCount(table);
}

std::string CurrentName(const ttable &table) {
  if (RowCount(table) == 0) return std::string();
  return CheckedAt(table.Columns[0], table.Cursor, "table row");
}

std::string CurrentValue(const ttable &table) {
  if (RowCount(table) == 0) return std::string();
  return CheckedAt(CheckedAt(table.Columns, 1, "table column"), table.Cursor, "table row");
}

// ---------------------------------------------------------------------------
// Text helpers

std::string ToLowerAscii(const std::string &text) { return AsciiLower(text); }
std::string ToUpperAscii(const std::string &text) { return AsciiUpper(text); }
std::string TrimSpaces(const std::string &text) { return TrimBlanks(text, " "); }

std::string SplitAt(std::string &text, const std::string &separator) {
  int32_t at = FindFrom(text, 0, separator);
  // Without a separator the whole text becomes the head and text is left empty. Otherwise the
  // first separator alone is cut out: "a=b=c" returns "a" and leaves "b=c".
  if (at == 0) {
    std::string head;
    head.swap(text);
    return head;
  }
  std::string head = text.substr(0, static_cast<size_t>(at - 1));
  text.erase(0, static_cast<size_t>(at - 1) + separator.size());
  return head;
}

int32_t FindFrom(const std::string &text, int32_t start, const std::string &pattern) {
  size_t n = text.size(), m = pattern.size();
  if (n == 0 || m == 0) return 0;
  size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  if (from >= n || m > n - from) return 0;
  if (m > 255) { // the byte-sized shift table cannot hold longer patterns
    size_t at = text.find(pattern, from);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
  }
  uint8_t shift[256];
  std::memset(shift, static_cast<int>(m), sizeof shift);
  // Each byte's shift is its distance from the pattern's end, and a later occurrence overwrites an
  // earlier one, so the smallest distance counts and no match is jumped over. The last byte is
  // left out; otherwise its shift would be 0 and the search could stand still. For "abc", a gives
  // 2, b gives 1 and all others 3.
  for (size_t i = 0; i + 1 < m; i++) shift[static_cast<uint8_t>(pattern[i])] = static_cast<uint8_t>(m - 1 - i);
  const auto *t = reinterpret_cast<const uint8_t *>(text.data());
  const auto *p = reinterpret_cast<const uint8_t *>(pattern.data());
  size_t pos = from;
  while (pos + m <= n) {
    size_t j = m - 1;
    while (t[pos + j] == p[j]) {
      if (j == 0) return static_cast<int32_t>(pos + 1);
      j--;
    }
    // The shift depends on the text byte under the pattern's last place, wherever the mismatch
    // was. Searching "abc" in "xxabc": the byte is a, pos goes from 0 to 2, and the match returns
    // 3.
    pos += shift[t[pos + m - 1]];
  }
  return 0;
}

int32_t CountOf(const std::string &text, const std::string &pattern) {
  int32_t count = 0;
  int32_t at = FindFrom(text, 0, pattern);
  while (at > 0) {
    count++;
    // The search resumes one byte after the match, not behind it, so overlapping matches count:
    // "aa" occurs twice in "aaa".
    at = FindFrom(text, at + 1, pattern);
  }
  return count;
}

int32_t ReplaceAll(const std::string &pattern, const std::string &replacement, std::string &text, int32_t limit) {
  if (text.empty() || pattern.empty() || limit == 0) return 0;
  // The count serves the early return and the reserved size; the loop below finds the real
  // matches. Replacing "aa" by "b" in "aaa" counts 2, yet makes one replacement and gives "ba".
  int32_t total = CountOf(text, pattern); // an upper bound for non-overlapping matches
  if (total == 0) return 0;
  if (limit > 0 && total > limit) total = limit;
  std::string out;
  out.reserve(text.size() + static_cast<size_t>(total) * replacement.size());
  int32_t done = 0, from = 1;
  while (limit < 0 || done < limit) {
    int32_t at = FindFrom(text, from, pattern);
    if (at == 0) break;
    out.append(text, static_cast<size_t>(from - 1), static_cast<size_t>(at - from));
    out += replacement;
    // Searching goes on in the old text behind the match, so a replacement that contains the
    // pattern is not replaced again.
    from = at + static_cast<int32_t>(pattern.size());
    done++;
  }
  if (static_cast<size_t>(from - 1) < text.size()) out.append(text, static_cast<size_t>(from - 1), std::string::npos);
  text.swap(out);
  return done;
}

std::string IntToText(int32_t value) { return std::to_string(value); }

// Leading spaces are skipped, but any other character that is no digit ends the reading with what
// was gathered so far: "12x" gives 12, and "-12x" also gives 12 because the sign is applied just
// at the regular end. "$FF" and "0xFF" give 255.
int32_t TextToInt(const std::string &text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') i++;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    i++;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i++;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  uint32_t v = 0;
  if (i >= n) return 0; // empty, spaces only, or a sign or prefix with no digits
  for (; i < n; i++) {
    char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return static_cast<int32_t>(v); // failure: the digits so far, without the sign
    if (hex) {
      // Tested before multiplying, so v cannot overflow: eight significant hex digits fit, and a
      // ninth ends the reading. "$FFFFFFFF" becomes -1 through the cast.
      if (v > 0x0FFFFFFFu) return static_cast<int32_t>(v);
      v = v * 16 + d;
    } else {
      // A larger v times 10 could leave the signed range by far; at this limit the result is at
      // most 2147483649, which still fits the unsigned v. That room lets "-2147483648" come out
      // exactly.
      if (v > 214748364u) return static_cast<int32_t>(v);
      v = v * 10 + d;
    }
  }
  // A decimal value outside the int32 range is a failure too, with the same result.
  return negative ? static_cast<int32_t>(0u - v) : static_cast<int32_t>(v);
}

// The first character alone decides: "yes", "True" and "1" are true, while "on" and " 1" are
// false.
bool TextToFlag(const std::string &text) {
  if (text.empty()) return false;
  char c = text[0];
  return c == 't' || c == 'T' || c == 'y' || c == 'Y' || c == '1';
}

// Going through the unsigned type keeps the result between 0 and 4294967295.
int64_t Ticks() { return static_cast<int64_t>(static_cast<uint32_t>(GetTickCount())); }

// One stopwatch serves the whole process; a new start discards the previous one.
static int64_t StopwatchStart = 0;

void StartStopwatch() { StopwatchStart = Ticks(); }

// The cast to 32 bits makes up for a wrap of the tick count: a start at 4294967290 and a reading
// of 10 give 16. This holds for spans below 2^31 ms, about 24.8 days.
int32_t StopwatchElapsed() { return static_cast<int32_t>(Ticks() - StopwatchStart); }

// ---------------------------------------------------------------------------
// name = value texts

static std::string Unquote(const std::string &s) {
  // The two quotes need not be of the same kind. The size test keeps a lone quote from counting as
  // both ends.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && (s.back() == '"' || s.back() == '\''))
    return s.substr(1, s.size() - 2);
  return s;
}

void ParseSettings(const std::string &text, ttable &table) {
  InitTable(table, {"value"});
  std::string normal = text;
  ReplaceAll("\r\n", "\n", normal);
  int32_t comments = 0;
  for (const std::string &line : SplitString(normal, "\n")) {
    std::string rest = line;
    std::string name = TrimSpaces(SplitAt(rest, "="));
    // The mark is tested before the name is unquoted, so a quoted name starting with # is an
    // ordinary setting. The entire line is stored, since SplitAt may have cut it at an "=".
    if (!name.empty() && (name[0] == '#' || name[0] == ';')) {
      SetValue(table, "#" + IntToText(comments), {line});
      comments++;
      continue;
    }
    // Trimming comes before unquoting, so spaces inside the quotes survive.
    std::string value = Unquote(TrimSpaces(rest));
    name = Unquote(name);
    // This also skips blank lines and lines without "=". An entry such as a= leaves an earlier
    // value of a in place, whereas a=1 followed by a=2 ends with 2.
    if (value.empty()) continue;
    SetValue(table, name, {value});
  }
  ResetCursor(table);
}
