// Large working blocks (picture planes, unpacked book blocks). On Linux each
// is mapped on its own, aligned to 2 MiB and offered huge pages, so a fresh
// block costs one page fault per 2 MiB instead of one per 4 KiB; elsewhere it
// is ordinary heap memory. The contents start undefined.
#pragma once

#include <cstddef>

class TBigBlock {
public:
  TBigBlock() = default;
  explicit TBigBlock(size_t bytes);
  // A block whose bytes are all zero: a mapped one is so already and costs
  // nothing until its pages are written; others are cleared.
  static TBigBlock Zeroed(size_t bytes);
  TBigBlock(TBigBlock &&other) noexcept;
  TBigBlock &operator=(TBigBlock &&other) noexcept;
  TBigBlock(const TBigBlock &) = delete;
  TBigBlock &operator=(const TBigBlock &) = delete;
  ~TBigBlock();

  void *Data() const { return Bytes; }
  size_t Size() const { return Length; }

private:
  void Release() noexcept;
  void *Bytes = nullptr;
  size_t Length = 0;
  bool Mapped = false;
};
