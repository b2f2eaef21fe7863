// Unpacking a stream of several bzip2 blocks side by side gives the bytes of
// the whole-stream unpacking, and anything doubtful falls back to it; big
// blocks asked for zeroed hold only zeros.
#include "base/bigblock.h"
#include "base/bzblock.h"
#include "base/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Bytes bzip2 hardly shrinks, so a few MiB make several blocks whose marks
// fall on every kind of bit position.
std::string Noise(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(length, '\0');
  for (size_t i = 0; i < length; i++) s[i] = static_cast<char>(random() % 64 + (i % 1000 < 500 ? 32 : 0));
  return s;
}

struct TCase {
  const char *Name;
  size_t Length;
  unsigned Seed;
};

const TCase Cases[] = {{"four blocks", 3500000, 1}, {"two blocks", 1000000, 2}, {"three blocks", 2600000, 3}};

TEST(BzipBlocks, SideBySideGivesTheWholeStreamsBytes) {
  for (const TCase &c : Cases) {
    SCOPED_TRACE(c.Name);
    const std::string plain = Noise(c.Length, c.Seed);
    const std::string packed = PackBlock(plain);
    std::string out;
    ASSERT_TRUE(UnpackBlocksSideBySide(packed.data(), packed.size(), kMaxUnpackedSize, out));
    EXPECT_TRUE(out == plain);
    EXPECT_TRUE(Unpack(packed.data(), packed.size(), packed.size() * 10) == plain);
    // Bytes after the end of the stream are not read.
    const std::string trailing = packed + std::string(100, '\x31');
    ASSERT_TRUE(UnpackBlocksSideBySide(trailing.data(), trailing.size(), kMaxUnpackedSize, out));
    EXPECT_TRUE(out == plain);
  }
}

TEST(BzipBlocks, DoubtfulStreamsAreUnpackedWhole) {
  const std::string plain = Noise(2600000, 4);
  const std::string packed = PackBlock(plain);
  std::string out;
  // One block: nothing to share out.
  const std::string small = PackBlock(plain.substr(0, 500000));
  EXPECT_FALSE(UnpackBlocksSideBySide(small.data(), small.size(), kMaxUnpackedSize, out));
  EXPECT_TRUE(Unpack(small.data(), small.size(), 256) == plain.substr(0, 500000));

  struct TDamage {
    const char *Name;
    size_t At;
    std::string Bytes;
    bool Written; // the bytes replace those at At; otherwise they are xor-ed in
  };
  const TDamage damages[] = {
      {"a byte of the second block changed", packed.size() / 2, "\x55", false},
      {"a block mark written inside a block", packed.size() / 3, std::string("\x31\x41\x59\x26\x53\x59", 6), true},
      {"an end mark written inside a block", packed.size() / 4, std::string("\x17\x72\x45\x38\x50\x90", 6), true},
      {"the stream's CRC changed", packed.size() - 3, "\x01", false},
      {"the first block's CRC changed", 12, "\x01", false},
  };
  for (const TDamage &d : damages) {
    SCOPED_TRACE(d.Name);
    std::string bad = packed;
    for (size_t i = 0; i < d.Bytes.size(); i++)
      bad[d.At + i] = d.Written ? d.Bytes[i] : static_cast<char>(bad[d.At + i] ^ d.Bytes[i]);
    EXPECT_FALSE(UnpackBlocksSideBySide(bad.data(), bad.size(), kMaxUnpackedSize, out));
    EXPECT_THROW(Unpack(bad.data(), bad.size(), bad.size() * 10), EUnpackError);
  }
  // Cut before the end mark.
  EXPECT_FALSE(UnpackBlocksSideBySide(packed.data(), packed.size() - 12, kMaxUnpackedSize, out));
  EXPECT_THROW(Unpack(packed.data(), packed.size() - 12, packed.size() * 10), EUnpackError);
  // Blocks side by side hold at most the limit together: with the limit just
  // the stream's size the first, fuller blocks pass their even share, and the
  // stream is unpacked whole, to the same bytes.
  EXPECT_FALSE(UnpackBlocksSideBySide(packed.data(), packed.size(), plain.size(), out));
  EXPECT_TRUE(Unpack(packed.data(), packed.size(), 256, plain.size()) == plain);
  // More than the limit: the whole-stream unpacking names the error.
  EXPECT_FALSE(UnpackBlocksSideBySide(packed.data(), packed.size(), plain.size() - 1, out));
  EXPECT_THROW(Unpack(packed.data(), packed.size(), 256, plain.size() - 1), EUnpackError);
}

} // namespace

// Zeroed blocks read as zero at every size, small ones from the heap too,
// where the memory of a block just freed comes back as it was left.
TEST(BigBlock, ZeroedBlocksHoldOnlyZeros) {
  for (size_t bytes : {size_t(1), size_t(64) << 10, size_t(3) << 20}) {
    {
      TBigBlock used(bytes);
      std::memset(used.Data(), 0xA5, bytes);
    }
    TBigBlock block = TBigBlock::Zeroed(bytes);
    ASSERT_GE(block.Size(), bytes);
    const auto *p = static_cast<const unsigned char *>(block.Data());
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; i++) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0u) << bytes << " bytes";
  }
  EXPECT_EQ(TBigBlock::Zeroed(0).Data(), nullptr);
}
