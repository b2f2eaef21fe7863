// The resource archive at the end of a program file, and the icon and
// cursor files it carries: any bytes give entries inside the file, a clean
// error, or nothing, never a crash.
#include "base/appendres.h"
#include "base/errors.h"
#include "platform/emulation/user_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  try {
    appendres::Directory d;
    if (appendres::ReadDirectory(data, size, d)) {
      for (const appendres::Entry &e : d.Entries)
        if (e.Offset > size || e.Size > size - e.Offset) std::abort();
      std::string file(reinterpret_cast<const char *>(data), size);
      std::string again = appendres::Append(file, {{appendres::ResName::Num(10), appendres::ResName::Parse("QUORLIN"), "x"}});
      appendres::Directory d2;
      if (!appendres::ReadDirectory(reinterpret_cast<const uint8_t *>(again.data()), again.size(), d2)) std::abort();
      if (appendres::Strip(again) != file.substr(0, d.ProgramSize)) std::abort();
    }
  } catch (const EQuorlin &) {
  }
  qplat::IconImage img;
  if (qplat::DecodeIconFile(data, size, img, nullptr))
    if (img.Argb.size() != static_cast<size_t>(img.Width) * img.Height) std::abort();
  return 0;
}
