#include "base/bzblock.h"

#include "base/errors.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdint>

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

std::string Unpack(const void *data, size_t length, size_t estimate, size_t limit, const std::string &what) {
  if (length > UINT32_MAX) throw EUnpackError(what + " too large");
  if (estimate == 0) estimate = 256;
  size_t step = estimate;
  std::string out(std::min(estimate, limit + 1), '\0');
  TBzStream bz;
  int rc = BZ2_bzDecompressInit(&bz.S, 0, 0);
  if (rc != BZ_OK) throw EUnpackError(what + ": bzip2 initialisation failed: " + BzipErrorName(rc));
  bz.Open = true;
  bz.S.next_in = const_cast<char *>(static_cast<const char *>(data));
  bz.S.avail_in = static_cast<unsigned>(length);
  size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() > limit) throw EUnpackError(what + " unpacks to more than " + std::to_string(limit) + " bytes");
      out.resize(std::min(out.size() + step, limit + 1));
    }
    size_t room = std::min(out.size() - produced, size_t(UINT32_MAX));
    bz.S.next_out = out.data() + produced;
    bz.S.avail_out = static_cast<unsigned>(room);
    rc = BZ2_bzDecompress(&bz.S);
    produced += room - bz.S.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) throw EUnpackError(what + ": bzip2 " + BzipErrorName(rc));
    if (bz.S.avail_out != 0) {
      // Room was left and the stream did not end: its bytes ran out.
      throw EUnpackError(what + ": bzip2 stream ends before its end marker");
    }
  }
  if (produced > limit) throw EUnpackError(what + " unpacks to more than " + std::to_string(limit) + " bytes");
  out.resize(produced);
  return out;
}

std::string UnpackString(const std::string &packed, size_t limit, const std::string &what) {
  size_t estimate = (packed.size() + 255) / 256 * 256;
  return Unpack(packed.data(), packed.size(), estimate, limit, what);
}

std::string PackBlock(const std::string &bytes) {
  if (bytes.size() > UINT32_MAX / 2) throw ERangeError("block too large to pack");
  // bzip2's documented worst case: 1% larger plus 600 bytes.
  unsigned int room = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 601);
  std::string out(room, '\0');
  int rc = BZ2_bzBuffToBuffCompress(out.data(), &room, const_cast<char *>(bytes.data()),
                                    static_cast<unsigned int>(bytes.size()), 9, 0, 0);
  if (rc != BZ_OK) throw EUnpackError("bzip2 compression failed with code " + std::to_string(rc));
  out.resize(room);
  return out;
}

TBufferUnpack UnpackToBuffer(void *dest, size_t room, const std::string &packed) {
  if (room > UINT32_MAX || packed.size() > UINT32_MAX) throw EUnpackError("picture data too large");
  unsigned int produced = static_cast<unsigned int>(room);
  std::string source = packed; // the library's signature takes a mutable buffer
  int rc = BZ2_bzBuffToBuffDecompress(static_cast<char *>(dest), &produced, source.data(),
                                      static_cast<unsigned int>(source.size()), 0, 0);
  TBufferUnpack result;
  result.Overflow = rc == BZ_OUTBUFF_FULL;
  result.Error = rc == BZ_OK || rc == BZ_OUTBUFF_FULL ? 0 : rc;
  result.Produced = produced;
  return result;
}
