/*
 * Reads the parts of a book container: the fixed header, the table of named entries, and
 * compressed blocks, alone or wrapped in page records. Each length is read first and compared with
 * the bytes that remain before a buffer of that size is made; a negative Remaining skips that
 * comparison. ReadPageRecord copies a record's payload into memory and passes it to UnpackBlock,
 * which leaves the unpacked bytes in the caller's TMemFile.
 */
#include "bookdata/container.h"

#include "base/errors.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Header

std::string TBookHeader::ShortText(const uint8_t (&field)[256]) {
  // Byte 0 holds the length and the text follows it, so the length can never reach past the
  // 256-byte field.
  return std::string(reinterpret_cast<const char *>(field) + 1, field[0]);
}

void TBookHeader::SetShortText(uint8_t (&field)[256], const std::string &text) {
  if (text.size() > 255) throw ERangeError("short text of " + std::to_string(text.size()) + " bytes");
  std::memset(field, 0, sizeof field);
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

int32_t TBookHeader::ColumnWidth() const { return CheckedSub(ViewWidth, CheckedAdd(LeftMargin, RightOffset)); }

// Two columns must fit with room to spare: a view 1000 wide with margins of 300 and 300 has a
// column of 400, and 800 < 1000 makes it two-page.
bool TBookHeader::IsTwoPage() const { return CheckedMul(2, ColumnWidth()) < ViewWidth; }

void ReadHeader(TFile &source, TBookHeader &header) {
  // The bytes go straight into the struct, so its layout must match the container's byte for byte.
  int32_t got = source.Read(&header, sizeof header);
  if (got != static_cast<int32_t>(sizeof header))
    throw ERangeError("container of " + std::to_string(got) + " bytes is shorter than its 1603-byte header");
}

void ReadEntryTable(TFile &source, ttable &entries) {
  int32_t left = source.Remaining();
  if (left >= 0 && left < 4) throw ERangeError("the entry table is cut off before its length");
  int32_t at = source.GetPosition();
  int32_t n = source.ReadInt();
  left = source.Remaining();
  if (n < 0 || (left >= 0 && n > left))
    throw ERangeError("the entry table at offset " + std::to_string(at) + " claims " + std::to_string(n) +
                      " bytes, " + std::to_string(left) + " remain");
  // ReadString reads the length itself, so go back to before it.
  source.Seek(at);
  std::string bytes = source.ReadString();
  DecodeTable(bytes, entries);
  ResetCursor(entries);
}

void UnpackBlock(TFile &from, TMemFile &into, size_t limit, const std::string &what) {
  int32_t at = from.GetPosition();
  std::string name = what + " at offset " + std::to_string(at);
  if (from.Remaining() >= 0 && from.Remaining() < 4) throw ERangeError(name + " is cut off before its length");
  int32_t c = from.ReadInt();
  if (c <= 0) throw ERangeError(name + " has length " + std::to_string(c));
  int32_t left = from.Remaining();
  if (left >= 0 && c > left)
    throw ERangeError(name + " of " + std::to_string(c) + " bytes runs past the end (" + std::to_string(left) +
                      " bytes remain)");
  std::string packed(static_cast<size_t>(c), '\0');
  from.ReadExact(packed.data(), c);
  std::string bytes = Unpack(packed.data(), packed.size(), size_t(10) * static_cast<size_t>(c), limit, name);
  if (bytes.size() > INT32_MAX) throw ERangeError("unpacked block larger than 2 GiB");
  // Whatever the caller's buffer held before is dropped, so one buffer can serve many blocks.
  into.SetSize(0);
  into.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Back to the start, so that the caller reads from the first unpacked byte.
  into.Seek(0);
}

void ReadPageRecord(TFile &source, int32_t offset, TMemFile &into) {
  source.Seek(offset);
  source.ReadByte(); // reserved flag
  int32_t n = source.ReadInt();
  if (n < 0) throw ERangeError("page record at offset " + std::to_string(offset) + " has payload length " + std::to_string(n));
  int32_t left = source.Remaining();
  if (left >= 0 && n > left)
    throw ERangeError("page record at offset " + std::to_string(offset) + " of " + std::to_string(n) +
                      " bytes runs past the end (" + std::to_string(left) + " bytes remain)");
  std::string payload(static_cast<size_t>(n), '\0');
  source.ReadExact(payload.data(), n);
  // Wrapped on its own, the payload makes UnpackBlock measure the block's length against this
  // record, not the rest of the container. A block of 100 bytes needs a payload of at least 104.
  TMemFile temp(std::move(payload));
  UnpackBlock(temp, into, kMaxUnpackedSize, "page record at offset " + std::to_string(offset) + ", block");
}
