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

uint32_t Le16(const std::string &b, uint64_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(const std::string &b, uint64_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
uint64_t Le64(const std::string &b, uint64_t at) { return uint64_t(Le32(b, at)) | uint64_t(Le32(b, at + 4)) << 32; }

// Where one central directory record says its member's stored data lies.
struct TStoredRange {
  std::string Name;
  uint64_t Start = 0, End = 0; // from the local header to the end of the data
};

// The stored ranges of the members, in the central directory's order (the
// order libzip numbers them), read from the zip's own directory: libzip
// does not say where a member's data lies, and a zip whose records point
// into the same data unpacks it once for every record. Empty when the
// directory cannot be walked (libzip then refuses the zip itself).
std::vector<TStoredRange> StoredRanges(const std::string &b) {
  std::vector<TStoredRange> out;
  const uint64_t size = b.size();
  if (size < 22) return out;
  // The end record, searched back over the longest comment.
  uint64_t eocd = UINT64_MAX;
  for (uint64_t at = size - 22 + 1; at-- > 0 && size - at <= 22 + 65535;)
    if (Le32(b, at) == 0x06054b50) {
      eocd = at;
      break;
    }
  if (eocd == UINT64_MAX) return out;
  uint64_t count = Le16(b, eocd + 10), cdir = Le32(b, eocd + 16);
  // Zip64: the locator just before the end record names the larger record.
  if (eocd >= 20 && Le32(b, eocd - 20) == 0x07064b50) {
    uint64_t rec = Le64(b, eocd - 20 + 8);
    if (rec <= size - 56 && Le32(b, rec) == 0x06064b50) {
      count = Le64(b, rec + 32);
      cdir = Le64(b, rec + 48);
    }
  }
  uint64_t at = cdir;
  for (uint64_t i = 0; i < count; ++i) {
    if (at > size || size - at < 46 || Le32(b, at) != 0x02014b50) return {};
    const uint64_t nameLen = Le16(b, at + 28), extraLen = Le16(b, at + 30), commentLen = Le16(b, at + 32);
    if (size - at - 46 < nameLen + extraLen + commentLen) return {};
    uint64_t comp = Le32(b, at + 20), uncomp = Le32(b, at + 24), local = Le32(b, at + 42);
    // The zip64 extra field holds, in order, the sizes and offset that are all ones.
    for (uint64_t e = at + 46 + nameLen, end = e + extraLen; e + 4 <= end;) {
      const uint64_t id = Le16(b, e), len = Le16(b, e + 2);
      if (e + 4 + len > end) break;
      if (id == 1) {
        uint64_t f = e + 4, stop = f + len;
        if (uncomp == 0xFFFFFFFF && f + 8 <= stop) f += 8;
        if (comp == 0xFFFFFFFF && f + 8 <= stop) comp = Le64(b, f), f += 8;
        if (local == 0xFFFFFFFF && f + 8 <= stop) local = Le64(b, f), f += 8;
      }
      e += 4 + len;
    }
    TStoredRange r;
    r.Name = b.substr(at + 46, nameLen);
    r.Start = local;
    uint64_t data = local + 30;
    if (local < size && size - local >= 30 && Le32(b, local) == 0x04034b50)
      data += Le16(b, local + 26) + uint64_t(Le16(b, local + 28));
    r.End = comp > UINT64_MAX - data ? UINT64_MAX : data + comp;
    out.push_back(r);
    at += 46 + nameLen + extraLen + commentLen;
  }
  return out;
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
  // Records whose data overlaps an earlier-starting member's are refused:
  // an honest zip stores every member apart.
  std::vector<TStoredRange> ranges = StoredRanges(Bytes);
  std::vector<std::string> sharesWith(static_cast<size_t>(std::max<zip_int64_t>(n, 0)));
  if (ranges.size() == sharesWith.size()) {
    std::vector<size_t> byStart(ranges.size());
    for (size_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
    std::stable_sort(byStart.begin(), byStart.end(), [&](size_t a, size_t b) { return ranges[a].Start < ranges[b].Start; });
    size_t reach = SIZE_MAX; // the kept member that reaches furthest so far
    for (size_t i : byStart) {
      if (reach != SIZE_MAX && ranges[i].Start < ranges[reach].End) {
        sharesWith[i] = ranges[reach].Name;
        continue;
      }
      if (reach == SIZE_MAX || ranges[i].End > ranges[reach].End) reach = i;
    }
  }
  size_t shared = 0;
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
    if (!sharesWith[static_cast<size_t>(i)].empty()) {
      Overlapping[name] = sharesWith[static_cast<size_t>(i)];
      ++shared;
    }
  }
  if (shared > 0)
    log.Warn(std::to_string(shared) + (shared == 1 ? " member stores its data" : " members store their data") +
             " inside another member's; " + (shared == 1 ? "it is" : "they are") + " not read");
}

TEpubArchive::~TEpubArchive() = default;

std::string TEpubArchive::Read(const std::string &name, uint64_t maxBytes) {
  auto it = Index.find(name);
  if (it == Index.end()) throw EpubError("\"" + name + "\" is missing from the book");
  const std::string totalReached = "the book unpacks to more than " + std::to_string(TotalCap >> 20) + " MiB";
  if (Unpacked >= TotalCap) throw EpubTotalError(totalReached);
  auto shared = Overlapping.find(name);
  if (shared != Overlapping.end())
    throw EpubError("\"" + name + "\" stores its data inside \"" + shared->second + "\"'s, which no honest zip does");
  const uint64_t cap = maxBytes == 0 ? MemberCap : std::min(maxBytes, MemberCap);
  const auto tooLarge = [&] {
    return EpubError("\"" + name + "\" unpacks to more than " +
                     (cap >= (1u << 20) ? std::to_string(cap >> 20) + " MiB" : std::to_string(cap) + " bytes"));
  };
  // A declared size past the cap is refused unread; a smaller claim is
  // checked against what really comes out.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(Zip->Handle, it->second, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > cap)
    throw tooLarge();
  TZipFile f;
  f.F = zip_fopen_index(Zip->Handle, it->second, 0);
  if (!f.F) throw EpubError("\"" + name + "\" cannot be unpacked (" + zip_strerror(Zip->Handle) + ")");
  // Every byte that comes out is charged at once, so a member that fails
  // still costs the book what it unpacked.
  std::string out;
  char buf[65536];
  for (;;) {
    zip_int64_t got = zip_fread(f.F, buf, sizeof buf);
    if (got < 0) throw EpubError("\"" + name + "\" is damaged (" + zip_file_strerror(f.F) + ")");
    if (got == 0) break;
    Unpacked += static_cast<uint64_t>(got);
    if (Unpacked > TotalCap) throw EpubTotalError(totalReached);
    out.append(buf, static_cast<size_t>(got));
    if (out.size() > cap) throw tooLarge();
  }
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
