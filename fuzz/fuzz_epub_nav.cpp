// The contents of an EPUB: the EPUB 3 navigation document and the EPUB 2
// NCX, each as the fuzzer's bytes inside an otherwise sound package. Entries
// come out with titles and paths inside the book, or warnings; never a
// crash, a hang or an entry deeper than the readers nest.
#include "authoring/sources/epub_archive.h"
#include "authoring/sources/epub_package.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A zip of stored members, written directly: quicker than libzip per input.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>> &members) {
  std::string out, central;
  // Zip numbers are little-endian: the low byte goes first, and the cast to char drops the higher
  // bits.
  auto p16 = [](std::string &s, uint32_t v) { s.push_back(char(v)), s.push_back(char(v >> 8)); };
  // The low half goes first too, so 0x04034b50 is written as 50 4B 03 04, the "PK" mark of a local
  // header.
  auto p32 = [&](std::string &s, uint32_t v) { p16(s, v & 0xFFFF), p16(s, v >> 16); };
  for (auto &m : members) {
    // The checksum has to match the fuzzed bytes, or a reader that checks it would stop before
    // parsing them.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.second.data()), uInt(m.second.size())));
    // Taken before the local header is appended, because the directory record must point at the
    // start of that header.
    const uint32_t at = uint32_t(out.size()), n = uint32_t(m.second.size());
    // Method 0 means stored, so the packed and unpacked sizes are both n. The 32-bit zero before
    // the checksum covers the time and date fields.
    p32(out, 0x04034b50), p16(out, 20), p16(out, 0), p16(out, 0), p32(out, 0), p32(out, crc), p32(out, n), p32(out, n);
    p16(out, uint32_t(m.first.size())), p16(out, 0);
    out += m.first + m.second;
    // The directory repeats the method, checksum, sizes and name length of the local header; keep
    // the two in step when changing either. The last field is the offset of that header.
    p32(central, 0x02014b50), p16(central, 20), p16(central, 20), p16(central, 0), p16(central, 0), p32(central, 0);
    p32(central, crc), p32(central, n), p32(central, n), p16(central, uint32_t(m.first.size()));
    p16(central, 0), p16(central, 0), p16(central, 0), p16(central, 0), p32(central, 0), p32(central, at);
    central += m.first;
  }
  // Read before central is appended, since the end record needs the offset where the directory
  // begins.
  const uint32_t at = uint32_t(out.size());
  out += central;
  // The end record has 16-bit counts and 32-bit sizes and no Zip64 form, which is ample for five
  // members and a document under 100000 bytes.
  p32(out, 0x06054b50), p16(out, 0), p16(out, 0), p16(out, uint32_t(members.size())), p16(out, uint32_t(members.size()));
  p32(out, uint32_t(central.size())), p32(out, at), p16(out, 0);
  return out;
}

// The navigation document sits two folders deep, in o/t. A link may therefore climb with ../../ to
// the root of the book, and one more step would leave it.
const char *Opf3 = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></metadata>
<manifest><item id="nav" href="t/nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="a" href="t/a.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="a"/></spine></package>)";

// EPUB 2 finds its contents through the spine's toc attribute, which must match the id of the NCX
// item in the manifest.
const char *Opf2 = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title></metadata>
<manifest><item id="ncx" href="t/toc.ncx" media-type="application/x-dtbncx+xml"/>
<item id="a" href="t/a.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine toc="ncx"><itemref idref="a"/></spine></package>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 100000) return 0;
  // The lowest bit chooses the form: an odd first byte gives the NCX with Opf2, an even one the
  // navigation document with Opf3. The package and the member name below must switch together.
  const bool ncx = data[0] & 1;
  const std::string doc(reinterpret_cast<const char *>(data + 1), size - 1);
  const std::string zip = StoredZip({{"mimetype", "application/epub+zip"},
                                     {"META-INF/container.xml",
                                      "<container><rootfiles><rootfile full-path=\"o/c.opf\"/></rootfiles></container>"},
                                     {"o/c.opf", ncx ? Opf2 : Opf3},
                                     {ncx ? "o/t/toc.ncx" : "o/t/nav.xhtml", doc},
                                     {"o/t/a.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p id=\"x\">a</p></body></html>"}});
  try {
    TEpubLog log;
    TEpubArchive archive(zip, log);
    TEpubPackage p = ReadPackage(archive, log);
    for (const TNavEntry &e : p.Contents) {
      // Levels count from 1. A trap, unlike an exception, cannot be caught below, so a broken
      // promise always stops the fuzzer.
      if (e.Level < 1 || e.Level > 64) __builtin_trap();
      if (!e.Path.empty() && e.Path[0] == '/') __builtin_trap();
      // No part of the path leads up out of the book.
      for (size_t at = 0; at <= e.Path.size();) {
        // Without a further slash find gives npos, which min turns into the path's length. For
        // "a/../b" the parts are 0 to 1, 2 to 4 and 5 to 6; then at becomes 7, past the size of 6,
        // and the loop ends.
        const size_t end = std::min(e.Path.find('/', at), e.Path.size());
        // The whole part is compared, so a name such as "..a" is allowed.
        if (e.Path.compare(at, end - at, "..") == 0 && end - at == 2) __builtin_trap();
        at = end + 1;
      }
    }
  } catch (const EpubError &) {
  }
  return 0;
}
