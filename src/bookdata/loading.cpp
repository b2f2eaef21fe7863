#include "bookdata/loading.h"

#include "bookdata/errors.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Header

std::string TBookHeader::ShortText(const uint8_t (&field)[256]) {
  return std::string(reinterpret_cast<const char *>(field) + 1, field[0]);
}

void TBookHeader::SetShortText(uint8_t (&field)[256], const std::string &text) {
  if (text.size() > 255) throw ERangeError("short text of " + std::to_string(text.size()) + " bytes");
  std::memset(field, 0, sizeof field);
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

int32_t TBookHeader::ColumnWidth() const { return CheckedSub(ViewWidth, CheckedAdd(LeftMargin, RightOffset)); }

bool TBookHeader::IsTwoPage() const { return CheckedMul(2, ColumnWidth()) < ViewWidth; }

void ReadHeader(TFile &source, TBookHeader &header) {
  int32_t got = source.Read(&header, sizeof header);
  if (got != static_cast<int32_t>(sizeof header))
    throw ERangeError("container of " + std::to_string(got) + " bytes is shorter than its 1603-byte header");
}

void ReadEntryTable(TFile &source, ttable &entries) {
  std::string bytes = source.ReadString();
  DecodeTable(bytes, entries);
  ResetCursor(entries);
}

// ---------------------------------------------------------------------------
// bzip2

static const char *BzipErrorName(int code) {
  switch (code) {
  case BZ_SEQUENCE_ERROR: return "sequence error";
  case BZ_PARAM_ERROR: return "parameter error";
  case BZ_MEM_ERROR: return "out of memory";
  case BZ_DATA_ERROR: return "corrupt data";
  case BZ_DATA_ERROR_MAGIC: return "not a bzip2 stream";
  case BZ_IO_ERROR: return "I/O error";
  case BZ_UNEXPECTED_EOF: return "unexpected end";
  case BZ_OUTBUFF_FULL: return "output buffer full";
  case BZ_CONFIG_ERROR: return "library misconfigured";
  default: return "unknown error";
  }
}

namespace {
// Ends the decompression stream on every way out.
struct TBzStream {
  bz_stream S{};
  bool Open = false;
  ~TBzStream() {
    if (Open) BZ2_bzDecompressEnd(&S);
  }
};
} // namespace

std::string Unpack(const void *data, size_t length, size_t estimate, size_t limit) {
  if (length > UINT32_MAX) throw EUnpackError("compressed block too large");
  if (estimate == 0) estimate = 256;
  size_t step = estimate;
  std::string out(std::min(estimate, limit + 1), '\0');
  TBzStream bz;
  int rc = BZ2_bzDecompressInit(&bz.S, 0, 0);
  if (rc != BZ_OK) throw EUnpackError(std::string("bzip2 initialisation failed: ") + BzipErrorName(rc));
  bz.Open = true;
  bz.S.next_in = const_cast<char *>(static_cast<const char *>(data));
  bz.S.avail_in = static_cast<unsigned>(length);
  size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() > limit) throw EUnpackError("block unpacks to more than " + std::to_string(limit) + " bytes");
      out.resize(std::min(out.size() + step, limit + 1));
    }
    size_t room = std::min(out.size() - produced, size_t(UINT32_MAX));
    bz.S.next_out = out.data() + produced;
    bz.S.avail_out = static_cast<unsigned>(room);
    rc = BZ2_bzDecompress(&bz.S);
    produced += room - bz.S.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) throw EUnpackError(std::string("bzip2 ") + BzipErrorName(rc));
    if (bz.S.avail_out != 0) {
      // Room was left and the stream did not end: its bytes ran out.
      throw EUnpackError("bzip2 stream ends before its end marker");
    }
  }
  if (produced > limit) throw EUnpackError("block unpacks to more than " + std::to_string(limit) + " bytes");
  out.resize(produced);
  return out;
}

std::string UnpackString(const std::string &packed, size_t limit) {
  size_t estimate = (packed.size() + 255) / 256 * 256;
  return Unpack(packed.data(), packed.size(), estimate, limit);
}

void UnpackBlock(TFile &from, TMemFile &into, size_t limit) {
  int32_t at = from.GetPosition();
  int32_t c = from.ReadInt();
  if (c <= 0) throw ERangeError("compressed block at offset " + std::to_string(at) + " has length " + std::to_string(c));
  int32_t left = from.Remaining();
  if (left >= 0 && c > left)
    throw ERangeError("compressed block at offset " + std::to_string(at) + " of " + std::to_string(c) +
                      " bytes runs past the end (" + std::to_string(left) + " bytes remain)");
  std::string packed(static_cast<size_t>(c), '\0');
  from.ReadExact(packed.data(), c);
  std::string bytes;
  try {
    bytes = Unpack(packed.data(), packed.size(), size_t(10) * static_cast<size_t>(c), limit);
  } catch (const EUnpackError &e) {
    throw EUnpackError(std::string(e.what() + 14) + " (block at offset " + std::to_string(at) + ")");
  }
  if (bytes.size() > INT32_MAX) throw ERangeError("unpacked block larger than 2 GiB");
  into.SetSize(0);
  into.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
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
  TMemFile temp(std::move(payload));
  UnpackBlock(temp, into);
}
