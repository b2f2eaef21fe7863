// The EPUB reader: whole zips, and the package document, a content document
// or a style sheet inside an otherwise sound EPUB. Faults must be errors or
// warnings, never crashes or hangs.
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_settings.h"
#include "authoring/pictures/pngio.h"
#include "authoring/sources/epub_archive.h"
#include "authoring/sources/epub_source.h"

#include <zip.h>

#include <cstddef>
#include <cstdint>

namespace {

// A zip made in memory with libzip.
std::string Zip(const std::vector<std::pair<std::string, std::string>> &members) {
  // The buffer source starts empty and grows as libzip writes, so the archive never touches a
  // file.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close gives up the archive's hold on its source. The extra reference taken here keeps src
  // alive so that its bytes can be read back afterwards.
  zip_source_keep(src);
  zip_t *z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (auto &m : members) {
    // The final 0 leaves the bytes owned by the caller. libzip reads them only in zip_close, so
    // members must stay unchanged until then.
    zip_source_t *s = zip_source_buffer(z, m.second.data(), m.second.size(), 0);
    zip_file_add(z, m.first.c_str(), s, 0);
  }
  // Members are compressed and the directory is written only here; before this call src holds no
  // archive to read.
  zip_close(z);
  std::string out;
  if (zip_source_open(src) == 0) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_source_close(src);
  }
  // Drops the reference kept above, which is the last one once the archive is closed.
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

const char *Opf = R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T</dc:title><dc:language>ru</dc:language></metadata>
<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="b" href="b.xhtml" media-type="application/xhtml+xml"/>
<item id="p" href="p.png" media-type="image/png" properties="cover-image"/></manifest>
<spine><itemref idref="a"/><itemref idref="b"/></spine></package>)";

const char *Nav = R"(<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol><li><a href="a.xhtml#x">A</a></li><li><a href="b.xhtml">B</a></li></ol></nav></body></html>)";

// Serves as both a.xhtml and b.xhtml, so the id x that Nav links to exists in each. It also pulls
// in the style sheet and the picture, which makes the fuzzed ones reachable from the text.
const char *Page = R"(<html xmlns="http://www.w3.org/1999/xhtml"><head><link rel="stylesheet" href="s.css"/></head>
<body><h1 id="x">A</h1><p class="c">text <a href="a.xhtml#x">link</a><img src="p.png"/></p></body></html>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An empty input has no selector byte to read below.
  if (size == 0 || size > 200000) return 0;
  std::string input(reinterpret_cast<const char *>(data + 1), size - 1);
  std::string epub;
  // The switch replaces members by index, so their order matters: 2 is the package document, 4 is
  // a.xhtml and 6 is the style sheet.
  std::vector<std::pair<std::string, std::string>> m = {{"mimetype", "application/epub+zip"},
                                                        {"META-INF/container.xml",
                                                         "<container><rootfiles><rootfile full-path=\"o/c.opf\"/>"
                                                         "</rootfiles></container>"},
                                                        {"o/c.opf", Opf},
                                                        {"o/nav.xhtml", Nav},
                                                        {"o/a.xhtml", Page},
                                                        {"o/b.xhtml", Page},
                                                        {"o/s.css", ".c { text-align: center }"}};
  // The first byte picks the part to fuzz and the rest becomes its content. A first byte of 7
  // gives 7 % 5 = 2, the package document.
  switch (data[0] % 5) {
  case 0: epub = input; break;
  case 1: m[4].second = input; break;
  case 2: m[2].second = input; break;
  case 3: m[6].second = input; break;
  case 4: m.push_back({"o/p.png", input}); break;
  }
  // Case 0 passes the bytes on as a whole zip. With nothing after the selector epub is still
  // empty, and the unaltered package is built instead.
  if (epub.empty()) epub = Zip(m);
  try {
    // Only the two error types below are expected. Another exception leaves the function and ends
    // the run as a finding.
    TSourceFolder f = ReadEpub(epub);
    (void)f;
  } catch (const EpubError &) {
  } catch (const BuildError &) {
  }
  return 0;
}
