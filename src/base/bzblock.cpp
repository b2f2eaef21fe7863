#include "base/bzblock.h"

#include "base/errors.h"
#include "base/parallel.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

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

namespace {
std::string UnpackWhole(const void *data, size_t length, size_t estimate, size_t limit, const std::string &what) {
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

// A stream of several blocks is unpacked block by block on the cores. Each
// block starts at a 48-bit mark on any bit position and carries its own CRC;
// the library cannot start in the middle of a stream, so every block is
// shifted to a byte boundary and handed over as a stream of its own: the
// stream header, the block, the end mark and, as the stream's CRC, the
// block's CRC. The library checks every block's CRC, and the block CRCs
// combined must give the CRC stored at the real end. A mark found inside
// compressed data, a block that does not unpack, or any other doubt, and the
// stream is unpacked whole, one block after another, as before.
constexpr uint64_t BlockMark = 0x314159265359ull, EndMark = 0x177245385090ull;
constexpr size_t ParallelFrom = size_t(256) << 10;
constexpr size_t MostBlocks = 1024;

// Bits numbered from the most significant bit of the first byte; bits past
// the end read as 0.
struct TBits {
  const uint8_t *Bytes;
  size_t Length;
  uint64_t Get(size_t at, int count) const { // count <= 56
    uint64_t word = 0;
    size_t first = at / 8;
    for (size_t i = 0; i < 8; i++) word = word << 8 | (first + i < Length ? Bytes[first + i] : 0);
    return (word >> (64 - count - at % 8)) & ((uint64_t(1) << count) - 1);
  }
};

// Writes bits most significant first.
struct TBitWriter {
  std::string Out;
  uint64_t Pending = 0;
  int Count = 0;
  void Put(uint64_t bits, int count) { // count <= 32
    Pending = Pending << count | (bits & ((uint64_t(1) << count) - 1));
    Count += count;
    while (Count >= 8) {
      Count -= 8;
      Out.push_back(static_cast<char>(Pending >> Count));
    }
  }
  void Finish() {
    if (Count > 0) Out.push_back(static_cast<char>(Pending << (8 - Count)));
    Count = 0;
  }
};

struct TMarks {
  std::vector<size_t> Blocks, Ends;
};

// Every bit position where a block mark or an end mark starts.
TMarks FindMarks(const TBits &bits) {
  // The second byte of a mark lies wholly inside it whatever its shift: a
  // table of those bytes sorts out nearly every position at a glance.
  uint8_t candidates[256] = {};
  for (int shift = 0; shift < 8; shift++) {
    candidates[(BlockMark >> (32 + shift)) & 0xFF] |= uint8_t(1) << shift;
    candidates[(EndMark >> (32 + shift)) & 0xFF] |= uint8_t(1) << shift;
  }
  const size_t chunk = size_t(64) << 10, chunks = (bits.Length + chunk - 1) / chunk;
  std::vector<TMarks> found(chunks);
  ParallelFor(chunks, [&](size_t c) {
    const size_t end = std::min(bits.Length, (c + 1) * chunk);
    for (size_t p = c * chunk; p < end && p + 1 < bits.Length; p++) {
      uint8_t shifts = candidates[bits.Bytes[p + 1]];
      for (int shift = 0; shifts; shift++, shifts >>= 1) {
        if (!(shifts & 1)) continue;
        uint64_t v = bits.Get(p * 8 + shift, 48);
        if (v == BlockMark) found[c].Blocks.push_back(p * 8 + shift);
        if (v == EndMark) found[c].Ends.push_back(p * 8 + shift);
      }
    }
  });
  TMarks all;
  for (TMarks &m : found) {
    all.Blocks.insert(all.Blocks.end(), m.Blocks.begin(), m.Blocks.end());
    all.Ends.insert(all.Ends.end(), m.Ends.begin(), m.Ends.end());
  }
  return all;
}

// The blocks unpacked side by side, or false when the stream is not plainly
// made of the blocks its marks show.
bool UnpackBlocks(const uint8_t *data, size_t length, size_t limit, std::string &out) {
  if (length > UINT32_MAX || length < 14 || std::memcmp(data, "BZh", 3) != 0 || data[3] < '1' || data[3] > '9') return false;
  const TBits bits{data, length};
  const TMarks marks = FindMarks(bits);
  if (marks.Blocks.size() < 2 || marks.Blocks[0] != 32 || marks.Ends.empty()) return false;
  std::vector<size_t> starts = marks.Blocks;
  size_t end = marks.Ends[0];
  // The first end mark closes the stream; bytes after it are not read.
  starts.erase(std::lower_bound(starts.begin(), starts.end(), end), starts.end());
  // Stored books hold a few hundred blocks at most; marks by the thousand are
  // not worth a stream each.
  if (starts.size() < 2 || starts.size() > MostBlocks || end + 80 > length * 8) return false;
  uint32_t combined = 0;
  for (size_t at : starts) {
    const uint32_t crc = static_cast<uint32_t>(bits.Get(at + 48, 32));
    combined = (combined << 1 | combined >> 31) ^ crc;
  }
  if (combined != static_cast<uint32_t>(bits.Get(end + 48, 32))) return false;

  // Each block gets an even share of the limit, so that blocks unpacked side
  // by side never hold more than the whole stream may; a block that needs
  // more sends the stream to the whole-stream unpacking.
  const size_t share = limit / starts.size();
  std::vector<std::string> parts(starts.size());
  std::vector<char> failed(starts.size(), 0);
  ParallelFor(starts.size(), [&](size_t i) {
    const size_t from = starts[i], to = i + 1 < starts.size() ? starts[i + 1] : end;
    TBitWriter w;
    w.Out.reserve((to - from) / 8 + 16);
    w.Out.append(reinterpret_cast<const char *>(data), 4);
    size_t at = from;
    for (; at + 32 <= to; at += 32) w.Put(bits.Get(at, 32), 32);
    if (at < to) w.Put(bits.Get(at, static_cast<int>(to - at)), static_cast<int>(to - at));
    w.Put(EndMark >> 16, 32);
    w.Put(EndMark & 0xFFFF, 16);
    w.Put(bits.Get(from + 48, 32), 32);
    w.Finish();
    try {
      parts[i] = UnpackWhole(w.Out.data(), w.Out.size(), std::min(share, size_t(1) << 20), share, "block");
    } catch (const EUnpackError &) {
      failed[i] = 1;
    }
  });
  size_t total = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    if (failed[i]) return false;
    total += parts[i].size();
  }
  if (total > limit) return false;
  out.clear();
  out.reserve(total);
  for (const std::string &part : parts) out += part;
  return true;
}
} // namespace

bool UnpackBlocksSideBySide(const void *data, size_t length, size_t limit, std::string &out) {
  return UnpackBlocks(static_cast<const uint8_t *>(data), length, limit, out);
}

std::string Unpack(const void *data, size_t length, size_t estimate, size_t limit, const std::string &what) {
  if (length >= ParallelFrom && ParallelWorkers(2) > 1) {
    std::string out;
    try {
      if (UnpackBlocks(static_cast<const uint8_t *>(data), length, limit, out)) return out;
    } catch (const std::bad_alloc &) {
      // Too little memory for the blocks side by side: one after another.
    }
  }
  return UnpackWhole(data, length, estimate, limit, what);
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
