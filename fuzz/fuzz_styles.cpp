// Any byte string as a style block: styles in the table or one of the
// program's errors; the table's rules hold for whatever was read.
#include "authoring/output/records.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ResetStyles();
  TMemFile block(std::string(reinterpret_cast<const char *>(data), size));
  try {
    LoadStyles(block);
  } catch (const EQuorlin &) {
  }
  const int32_t count = StyleCount();
  if (count < PresetCount) __builtin_trap();
  for (int32_t i = 0; i < count; i++) {
    TStyle &style = StyleAt(i);
    // Every entry is found at or before its own position.
    int32_t found = FindStyle(style);
    if (found < 0 || found > i) __builtin_trap();
    try {
      LOGFONTA lf = LogicalFont(style.Font);
      if (std::strlen(lf.lfFaceName) > 31) __builtin_trap();
      // The stored form reads back as the same style.
      TMemFile again(EncodeStyle(style));
      TStyle copy;
      copy.ReadFrom(again);
      if (!copy.Equals(style) || copy.Font.Name() != style.Font.Name()) __builtin_trap();
    } catch (const EQuorlin &) {
    }
  }
  ResetStyles();
  return 0;
}
