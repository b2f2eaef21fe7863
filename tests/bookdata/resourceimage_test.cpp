// The program's QUORLIN resource is bounded by the image it lies in: a
// damaged resource directory may give any size, and the book stream must not
// reach past the program's memory.
#include "base/errors.h"
#include "bookdata/loading.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ResourceImage, TheResourceMustLieInsideTheImage) {
  std::vector<uint8_t> image(4096);
  const uint8_t *base = image.data();
  struct Case {
    const void *Data;
    uint32_t Size;
    bool Inside;
  } cases[] = {
      {base + 100, 3996, true},         // up to the last byte
      {base, 4096, true},               // the whole image
      {base + 100, 3997, false},        // one byte past
      {base + 100, 0x7FFFFFFF, false},  // the damaged size of a hostile program
      {base + 4096, 1, false},          // starts at the end
      {base + 5000, 1, false},          // starts past the end
      {reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(base) - 1), 2, false}, // before the image
      {base + 4095, 0xFFFFFFFFu, false} // a size that would wrap around
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Size);
    if (c.Inside) EXPECT_NO_THROW(CheckResourceInImage(c.Data, c.Size, base, 4096));
    else EXPECT_THROW(CheckResourceInImage(c.Data, c.Size, base, 4096), ERangeError);
  }
}

TEST(ResourceImage, TheProgramsOwnImageHoldsItsResources) {
  // The Linux test program carries no QUORLIN resource, but its image is
  // its file, mapped whole.
  MODULEINFO info{};
  ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), GetModuleHandleA(nullptr), &info, sizeof info));
  EXPECT_NE(info.lpBaseOfDll, nullptr);
  EXPECT_GT(info.SizeOfImage, 4096u);
  EXPECT_FALSE(GetModuleInformation(GetCurrentProcess(), reinterpret_cast<HMODULE>(0x1234), &info, sizeof info));
  EXPECT_FALSE(GetModuleInformation(GetCurrentProcess(), GetModuleHandleA(nullptr), &info, 4));
}

} // namespace
