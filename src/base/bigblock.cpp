#include "base/bigblock.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
#ifdef __linux__
constexpr size_t HugePage = size_t(2) << 20;
constexpr size_t SmallPage = 4096;
// Below this a block is not worth a mapping of its own.
constexpr size_t MappedFrom = size_t(1) << 20;
#endif
} // namespace

TBigBlock::TBigBlock(size_t bytes) : Length(bytes) {
  if (bytes == 0) return;
#ifdef __linux__
  if (bytes >= MappedFrom && bytes <= SIZE_MAX - 2 * HugePage) {
    // Whole small pages past the last huge one: huge pages serve only the
    // aligned 2 MiB steps inside, and a block rounded up to the next step
    // would hold up to 2 MiB that nothing uses once it is touched.
    const size_t length = (bytes + SmallPage - 1) / SmallPage * SmallPage;
    void *area = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area != MAP_FAILED) {
      // Keep the aligned part; the slack before and after goes back.
      const uintptr_t start = reinterpret_cast<uintptr_t>(area);
      const uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
      if (aligned > start) munmap(area, aligned - start);
      const size_t tail = start + length + HugePage - (aligned + length);
      if (tail > 0) munmap(reinterpret_cast<void *>(aligned + length), tail);
      Bytes = reinterpret_cast<void *>(aligned);
      Length = length;
      Mapped = true;
      madvise(Bytes, Length, MADV_HUGEPAGE); // advice only: without huge pages the block still works
      return;
    }
  }
#endif
  Bytes = ::operator new(bytes);
}

TBigBlock TBigBlock::Zeroed(size_t bytes) {
  TBigBlock block(bytes);
  if (!block.Mapped && block.Bytes) std::memset(block.Bytes, 0, block.Length);
  return block;
}

TBigBlock::TBigBlock(TBigBlock &&other) noexcept
    : Bytes(std::exchange(other.Bytes, nullptr)), Length(std::exchange(other.Length, 0)),
      Mapped(std::exchange(other.Mapped, false)) {}

TBigBlock &TBigBlock::operator=(TBigBlock &&other) noexcept {
  if (this != &other) {
    Release();
    Bytes = std::exchange(other.Bytes, nullptr);
    Length = std::exchange(other.Length, 0);
    Mapped = std::exchange(other.Mapped, false);
  }
  return *this;
}

TBigBlock::~TBigBlock() { Release(); }

void TBigBlock::Release() noexcept {
  if (!Bytes) return;
#ifdef __linux__
  if (Mapped) {
    munmap(Bytes, Length);
    Bytes = nullptr;
    return;
  }
#endif
  ::operator delete(Bytes);
  Bytes = nullptr;
}
