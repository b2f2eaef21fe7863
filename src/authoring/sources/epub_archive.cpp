#include "authoring/sources/epub_archive.h"
#include "authoring/common/relpath.h"

#include <zip.h>

#include <algorithm>

void TEpubLog::Warn(const std::string &what) {
  if (Seen.insert(what).second) Warnings.push_back(what);
}

struct TEpubArchive::TZip {
  zip_t *Handle = nullptr;
  ~TZip() {
    if (Handle) zip_discard(Handle);
  }
};

namespace {

// Whether a stored name stays inside the book when unpacked.
bool SafeName(const std::string &name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() > 1 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (unsigned char c : name)
    if (c < 32) return false;
  return true;
}

struct TZipFile {
  zip_file_t *F = nullptr;
  ~TZipFile() {
    if (F) zip_fclose(F);
  }
};

} // namespace

TEpubArchive::TEpubArchive(std::string bytes, TEpubLog &log) : Bytes(std::move(bytes)), Zip(new TZip) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t *src = zip_source_buffer_create(Bytes.data(), Bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    throw EpubError("cannot be read as a zip archive");
  }
  Zip->Handle = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!Zip->Handle) {
    zip_source_free(src);
    std::string why = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw EpubError("is not a readable zip archive (" + why + ")");
  }
  zip_error_fini(&err);
  zip_int64_t n = zip_get_num_entries(Zip->Handle, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *raw = zip_get_name(Zip->Handle, static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    std::string name = raw;
    if (!name.empty() && name.back() == '/') continue; // a folder
    if (!SafeName(name)) {
      log.Warn("member \"" + name + "\" lies outside the book; it is ignored");
      continue;
    }
    if (Index.count(name)) continue;
    Index[name] = static_cast<uint64_t>(i);
    Order.push_back(name);
  }
}

TEpubArchive::~TEpubArchive() = default;

std::string TEpubArchive::Read(const std::string &name) {
  auto it = Index.find(name);
  if (it == Index.end()) throw EpubError("\"" + name + "\" is missing from the book");
  TZipFile f;
  f.F = zip_fopen_index(Zip->Handle, it->second, 0);
  if (!f.F) throw EpubError("\"" + name + "\" cannot be unpacked (" + zip_strerror(Zip->Handle) + ")");
  // The stored size is only a claim: the cap holds for what really comes out.
  std::string out;
  char buf[65536];
  for (;;) {
    zip_int64_t got = zip_fread(f.F, buf, sizeof buf);
    if (got < 0) throw EpubError("\"" + name + "\" is damaged (" + zip_file_strerror(f.F) + ")");
    if (got == 0) break;
    out.append(buf, static_cast<size_t>(got));
    if (out.size() > MemberCap)
      throw EpubError("\"" + name + "\" unpacks to more than " + std::to_string(MemberCap >> 20) + " MiB");
    if (Unpacked + out.size() > TotalCap)
      throw EpubError("the book unpacks to more than " + std::to_string(TotalCap >> 20) + " MiB");
  }
  Unpacked += out.size();
  return out;
}

std::string FolderOf(const std::string &name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string ResolveHref(const std::string &base, const std::string &href) {
  std::string h = href.substr(0, href.find('#'));
  h = h.substr(0, h.find('?'));
  if (h.empty()) return "";
  // Absolute and scheme references are not members of the book.
  if (h[0] == '/' || h.find(':') != std::string::npos) return "";
  std::string out = JoinInside(base, PercentDecoded(h));
  for (unsigned char c : out)
    if (c < 32 || c == '\\') return "";
  return out;
}
