// The anchor block and the locale entry as a book stores them: the fuzzed
// bytes are packed with bzip2 here, so that they reach the record readers
// instead of failing the bzip2 checksum. Records or errors, never a crash.
#include "bookdata/anchorz.h"
#include "authoring/output/bookwriter.h"
#include "base/bzblock.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "bookdata/localetexts.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  try {
    const std::string packed = PackBlock(bytes);
    if (data[0] & 1) {
      // The locale value is one bzip2 stream: a key list, then a text list.
      LoadTexts(packed);
      const TTextTable &t = InterfaceTexts();
      if (t.ShortKeys.size() != t.Keys.size()) __builtin_trap();
      // Keys without texts (lists of unequal length) are range errors when asked for.
      for (size_t i = 0; i < t.Keys.size() && i < t.Texts.size(); ++i) (void)Translate(t.Keys[i]);
      (void)Translate("ok", "dlg");
    } else {
      // A block in the container: an int32 length, then the stream.
      std::string block;
      AppendString(block, packed);
      TMemFile source(block), into;
      UnpackBlock(source, into, kMaxUnpackedSize, "anchor block");
      ReadAnchors(into);
      for (const TAnchor &a : Anchors()) (void)FindAnchor(a.Name);
    }
  } catch (const EQuorlin &) {
  }
  return 0;
}
