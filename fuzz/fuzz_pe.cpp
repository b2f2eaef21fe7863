// Hostile program files: reading the resource tree and packing a book into
// them must end in a clear error or a program that reads back, never a crash.
#include "authoring/output/pewrite.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  try {
    std::string book;
    BookFromProgram(bytes, book);
  } catch (const EQuorlin &) {
  }
  try {
    TPeFile pe = ParsePe(bytes);
    std::vector<TPeResource> all = ReadResources(pe);
    std::string packed = WithBookResource(bytes, "fuzz book");
    // Whatever the writer accepts must read back with the book and every
    // resource it had.
    std::string back;
    if (!FindBookResource(packed, back) || back != "fuzz book") std::abort();
    size_t others = 0;
    for (const auto &r : all)
      if (!(SameResId(r.Type, TResId::FromId(ResTypeRcData)) && SameResId(r.Name, TResId::FromName(BookResourceName))))
        others++;
    if (ReadResources(ParsePe(packed)).size() != others + 1) std::abort();
  } catch (const EQuorlin &) {
  }
  return 0;
}
