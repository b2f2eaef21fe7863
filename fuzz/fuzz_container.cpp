// The whole book load that needs no window: header, entries, interface
// texts, pictures, anchors, page table, styles, then the first pages.
#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "bookdata/loading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 22)) return 0;
  TBook book;
  try {
    LoadBookFrom(book, std::make_unique<TMemFile>(std::string(reinterpret_cast<const char *>(data), size)));
    for (int32_t i = 0; i < book.PageCount() && i < 4; i++) {
      try {
        book.PageAt(i);
      } catch (const EQuorlin &) {
      }
    }
    book.GoTo(1);
    book.Next();
    book.Previous();
    book.AtLastView();
  } catch (const EQuorlin &) {
    // Damage is reported as one of the program's errors; anything else is a bug.
  }
  return 0;
}
