// advapi32 registry on a per-user text file.
//
// The file is $QUORLIN_REGISTRY, else $XDG_CONFIG_HOME/quorlin/registry, else
// ~/.config/quorlin/registry. Its format (docs/linux-platform.md):
//   QUORLIN-REGISTRY 1
//   K :<key path>
//   V <type> :<value name> :<data>
//   END
// Every field after ':' is escaped: bytes below 0x21, above 0x7E and '%' are
// written %XX, so any bytes survive and a line always splits at its spaces.
// Writes are read-modify-write under a lock, to a temporary file that is
// synced and then renamed over the old one: an interrupted write leaves the
// old file whole. A file that does not parse reads as empty; the next write
// moves it aside to "<file>.bad" instead of overwriting it.
#include "platform/win32.h"
#include "base/environment.h"

#include "base/errors.h"
#include "base/regularfile.h"

#ifdef QUORLIN_TEST_SEAMS
#include "platform/emulation/registry_seams.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef QUORLIN_TEST_SEAMS
// Registry calls keep nothing parsed in memory: only the table of open handles outlives a call,
// and a lookup works on a freshly loaded Store. A handle stands for a full key path and an access
// mask; BasePath turns it into the path, which FindKey then seeks in a flat list of keys, with no
// tree. Reads call Load without the lock and rely on the rename in Save to show them a whole file,
// old or new. Changes go through Modify, which locks, loads, runs the caller's lambda and saves
// only if the lambda succeeded and set dirty.
bool qplat::seams::RegistryCrashBeforeRename = false;
#endif

namespace qplat {

namespace {

// Data is raw bytes and may hold NULs; its size is the value's length, so a string's closing NUL
// is there only if the caller counted it.
struct Value {
  std::string Name;
  DWORD Type = REG_SZ;
  std::string Data;
};

// Path is the full path from RootName down, such as HKEY_CURRENT_USER\A\B. A parent is a separate
// entry with no link to its children.
struct Key {
  std::string Path;
  std::vector<Value> Values;
};

// Missing and Damaged both leave an empty store that a writer may go on from. Unreadable must stop
// readers and writers alike, since the contents are unknown.
enum class LoadResult { Ok, Missing, Damaged, Unreadable };

struct Store {
  std::vector<Key> Keys;
};

// This prefix is also written into the file with each key path, so changing it would leave stored
// keys unfindable.
const char *const RootName = "HKEY_CURRENT_USER";
const size_t MaxFileSize = 64u << 20;

// Folds ASCII letters only, whatever the locale; bytes above 0x7F must match exactly. The length
// never changes, which lets SameName compare sizes first.
std::string Fold(const std::string &s) {
  std::string r = s;
  for (char &c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool SameName(const std::string &a, const std::string &b) { return a.size() == b.size() && Fold(a) == Fold(b); }

std::string StorePath() {
  if (EnvSet(TEnvVar::Registry)) return EnvValue(TEnvVar::Registry);
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. With HOME=/home/u the result is
  // then /home/u/.config/quorlin/registry.
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') base = x;
  else if (const char *h = std::getenv("HOME"); h && *h) base = std::string(h) + "/.config";
  else base = "/tmp";
  return base + "/quorlin/registry";
}

// The leading ':' keeps an empty string visible as a field. For example "a b%" becomes
// ":a%20b%25". The loop variable must be unsigned, or bytes from 0x80 up would give a negative
// index into hex.
std::string Escape(const std::string &s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string r = ":";
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7E || c == '%') {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Stricter than a plain decoder: a raw byte that Escape would have encoded is refused. On false,
// out may hold a partial result, so callers must drop it.
bool Unescape(const std::string &field, std::string &out) {
  if (field.empty() || field[0] != ':') return false;
  out.clear();
  for (size_t i = 1; i < field.size(); i++) {
    char c = field[i];
    if (c == '%') {
      // Both digits must lie inside the field: ":%41" has size 4 and passes with i = 1, while
      // ":%4" has size 3 and fails.
      if (i + 2 >= field.size()) return false;
      int hi = HexDigit(field[i + 1]), lo = HexDigit(field[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) {
      return false;
    } else {
      out += c;
    }
  }
  return true;
}

// Returns at least one part, so f[0] in Parse is valid even for an empty line. Doubled spaces give
// empty parts, and the field counts in Parse then reject the line.
std::vector<std::string> SplitSpaces(const std::string &line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t sp = line.find(' ', start);
    parts.push_back(line.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) return parts;
    start = sp + 1;
  }
}

// The pointer goes into s.Keys, so adding a key can invalidate it; look it up again or take back()
// after a push_back.
Key *FindKey(Store &s, const std::string &path) {
  for (Key &k : s.Keys)
    if (SameName(k.Path, path)) return &k;
  return nullptr;
}

// Accepts only a complete file: header first, each V after some K, and END as the last line. A
// file cut short, or an empty one, therefore fails instead of passing as a smaller store.
bool Parse(const std::string &text, Store &out) {
  out.Keys.clear();
  size_t pos = 0;
  int lineNo = 0;
  bool ended = false;
  Key *current = nullptr;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) return false; // every line ends with a newline
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (ended) return false;
    if (lineNo++ == 0) {
      if (line != "QUORLIN-REGISTRY 1") return false;
      continue;
    }
    std::vector<std::string> f = SplitSpaces(line);
    if (f[0] == "END" && f.size() == 1) {
      ended = true;
    } else if (f[0] == "K" && f.size() == 2) {
      std::string path;
      if (!Unescape(f[1], path) || path.empty()) return false;
      // A repeated K line, even in other letter case, continues the earlier key, so paths stay
      // unique in the store.
      current = FindKey(out, path);
      if (!current) {
        out.Keys.push_back(Key{path, {}});
        current = &out.Keys.back();
      }
    } else if (f[0] == "V" && f.size() == 4 && current) {
      Value v;
      char *end = nullptr;
      // strtoul reports overflow only through errno and never clears it, hence the reset. An empty
      // field leaves end at the terminator, so it needs its own test below.
      errno = 0;
      unsigned long type = std::strtoul(f[1].c_str(), &end, 10);
      if (f[1].empty() || *end || errno || type > 0xFFFFFFFFul) return false;
      v.Type = static_cast<DWORD>(type);
      if (!Unescape(f[2], v.Name) || !Unescape(f[3], v.Data)) return false;
      auto it = std::find_if(current->Values.begin(), current->Values.end(),
                             [&](const Value &o) { return SameName(o.Name, v.Name); });
      // For a repeated name the last line wins but keeps the first one's position.
      if (it != current->Values.end()) *it = v;
      else current->Values.push_back(v);
    } else {
      return false;
    }
  }
  return ended;
}

// Writes what Parse reads back, in stored order. A key without values still gets its K line, so
// empty keys survive a save.
std::string Format(const Store &s) {
  std::string out = "QUORLIN-REGISTRY 1\n";
  for (const Key &k : s.Keys) {
    out += "K ";
    out += Escape(k.Path);
    out += '\n';
    for (const Value &v : k.Values) {
      out += "V ";
      out += std::to_string(v.Type);
      out += ' ';
      out += Escape(v.Name);
      out += ' ';
      out += Escape(v.Data);
      out += '\n';
    }
  }
  out += "END\n";
  return out;
}

LoadResult Load(const std::string &path, Store &out) {
  out.Keys.clear();
  // A FIFO, a device or a directory in the store's place is passed over as
  // a damaged store, without waiting on it; so is one too large to be ours.
  std::string text;
  try {
    text = ReadRegularFile(path, MaxFileSize);
  } catch (const EIOError &e) {
    if (e.Code == ENOENT || e.Code == ENOTDIR) return LoadResult::Missing;
    if (e.Code == EISDIR || e.Code == EINVAL || e.Code == EFBIG) return LoadResult::Damaged;
    return LoadResult::Unreadable;
  }
  if (!Parse(text, out)) {
    // Parse may have added keys before it met the bad line; none of them may be used.
    out.Keys.clear();
    return LoadResult::Damaged;
  }
  return LoadResult::Ok;
}

bool MakeParentDirs(const std::string &path) {
  // Starting at 1 skips the root slash. For "/a/b/registry" this makes "/a" and "/a/b"; the last
  // component is left for the caller to create.
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] != '/') continue;
    std::string dir = path.substr(0, i);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// write may take only part of the data, so each round continues from the bytes already done.
bool WriteAll(int fd, const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Temporary files of saves that were killed before their rename: any
// "<store>.tmp.<pid>" whose process is gone.
void RemoveStaleTemporaries(const std::string &path) {
  size_t slash = path.find_last_of('/');
  std::string dir(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
  std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent *e = readdir(d)) {
    std::string name = e->d_name;
    // At most ten characters may follow the prefix, which keeps other files with a similar name
    // out.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 10)
      continue;
    std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    // Signal 0 sends nothing and only probes for the process. Only ESRCH proves it gone; EPERM
    // means it lives under another user, so its file stays.
    if (pid <= 0 || pid == getpid() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

// Writes the whole store beside the old file and renames it into place.
LSTATUS Save(const std::string &path, const Store &s) {
  RemoveStaleTemporaries(path);
  // The temporary sits in the store's own directory because rename cannot cross file systems.
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  // The data must reach the disk before the rename, or a power cut could leave the store's name on
  // an incomplete file.
  bool ok = WriteAll(fd, Format(s)) && fsync(fd) == 0;
  // close comes first in the expression so that it runs even when writing failed.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(tmp.c_str());
    return ERROR_WRITE_FAULT;
  }
#ifdef QUORLIN_TEST_SEAMS
  if (seams::RegistryCrashBeforeRename) _exit(99);
#endif
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return ERROR_WRITE_FAULT;
  }
  size_t slash = path.find_last_of('/');
  std::string dir(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
  // Syncing the directory makes the rename itself durable. A failure here is not reported, as the
  // new file is already in place.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return ERROR_SUCCESS;
}

// One read-modify-write under an exclusive lock, so that two readers running
// at once do not lose each other's values.
template <typename F> LSTATUS Modify(F change) {
  std::string path = StorePath();
  if (!MakeParentDirs(path)) return ERROR_ACCESS_DENIED;
  // The lock is a separate file because Save replaces the store: a lock on the old file would not
  // hold off a process that opens the new one.
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0)
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
  Store s;
  LoadResult r = Load(path, s);
  LSTATUS status = ERROR_SUCCESS;
  if (r == LoadResult::Unreadable) {
    status = ERROR_ACCESS_DENIED; // never replace a file we could not read
  } else {
    if (r == LoadResult::Damaged) {
      std::string bad = path + ".bad";
      // This happens before change runs, so the damaged file is moved even if change then refuses.
      // An earlier ".bad" is replaced.
      if (rename(path.c_str(), bad.c_str()) != 0) status = ERROR_ACCESS_DENIED;
    }
    bool dirty = false;
    if (status == ERROR_SUCCESS) status = change(s, dirty);
    if (status == ERROR_SUCCESS && dirty) status = Save(path, s);
  }
  // Closing the descriptor releases the lock; the lock file itself stays.
  if (lock >= 0) close(lock);
  return status;
}

struct Handle {
  std::string Path;
  REGSAM Access = 0;
};

std::map<HKEY, Handle> &Handles() {
  static std::map<HKEY, Handle> m;
  return m;
}

// Raised by 4 before use, so the first handle is 0x2004. Numbers are not handed out again after a
// close, so a stale handle is refused.
uintptr_t NextHandle = 0x2000;

bool IsPredefined(HKEY key) {
  // Predefined handles may be sign-extended to 64 bits, so only the low 32 bits are compared.
  auto v = reinterpret_cast<uintptr_t>(key) & 0xFFFFFFFFu;
  return v >= 0x80000000u && v <= 0x80000006u;
}

// The key path a handle stands for; false for an unknown handle.
bool BasePath(HKEY key, std::string &path, LSTATUS &error) {
  if (key == HKEY_CURRENT_USER) {
    path = RootName;
    return true;
  }
  if (IsPredefined(key)) {
    error = ERROR_ACCESS_DENIED; // only the current user's part is kept
    return false;
  }
  auto it = Handles().find(key);
  if (it == Handles().end()) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  path = it->second.Path;
  return true;
}

// Joins a sub-key; empty parts (doubled backslashes) are skipped.
std::vector<std::string> JoinPath(const std::string &base, const char *sub, std::string &path) {
  // Each level is a full path, outermost first: base R with "A\\B" gives R\A and R\A\B. The base
  // is not listed, so an empty list means the sub-key named nothing.
  std::vector<std::string> levels;
  path = base;
  std::string s = sub ? sub : "";
  size_t start = 0;
  while (start <= s.size()) {
    size_t bs = s.find('\\', start);
    std::string part = s.substr(start, bs == std::string::npos ? std::string::npos : bs - start);
    if (!part.empty()) {
      path += "\\" + part;
      levels.push_back(path);
    }
    if (bs == std::string::npos) break;
    start = bs + 1;
  }
  return levels;
}

HKEY NewHandle(const std::string &path, REGSAM access) {
  NextHandle += 4;
  HKEY h = reinterpret_cast<HKEY>(NextHandle);
  Handles()[h] = Handle{path, access};
  return h;
}

} // namespace

} // namespace qplat

using namespace qplat;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM sam, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string base, path;
  LSTATUS error = ERROR_SUCCESS;
  if (!BasePath(key, base, error)) return error;
  std::vector<std::string> levels = JoinPath(base, subKey, path);
  // Without a sub-key the new handle names the same key, and the file is not read. The requested
  // access is only recorded here; query and set test it.
  if (!levels.empty()) {
    Store s;
    LoadResult r = Load(StorePath(), s);
    if (r == LoadResult::Unreadable) return ERROR_ACCESS_DENIED;
    if (!FindKey(s, path)) return ERROR_FILE_NOT_FOUND;
  }
  *result = NewHandle(path, sam);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string base, path;
  LSTATUS error = ERROR_SUCCESS;
  if (!BasePath(key, base, error)) return error;
  std::vector<std::string> levels = JoinPath(base, subKey, path);
  // All absent levels are added in one locked change, parents before children. If every level
  // exists, dirty stays false and nothing is written.
  LSTATUS status = Modify([&](Store &s, bool &dirty) -> LSTATUS {
    for (const std::string &level : levels)
      if (!FindKey(s, level)) {
        s.Keys.push_back(Key{level, {}});
        dirty = true;
      }
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  *result = NewHandle(path, KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::string path;
  LSTATUS error = ERROR_SUCCESS;
  if (!BasePath(key, path, error)) return error;
  // HKEY_CURRENT_USER has no entry in the table, so it skips the access test.
  if (auto it = Handles().find(key); it != Handles().end() && !(it->second.Access & KEY_QUERY_VALUE))
    return ERROR_ACCESS_DENIED;
  Store s;
  if (Load(StorePath(), s) == LoadResult::Unreadable) return ERROR_ACCESS_DENIED;
  Key *k = FindKey(s, path);
  if (!k) return ERROR_FILE_NOT_FOUND; // the key went away since it was opened
  // A null name and an empty one both mean the key's unnamed value.
  std::string want = name ? name : "";
  auto v = std::find_if(k->Values.begin(), k->Values.end(), [&](const Value &o) { return SameName(o.Name, want); });
  if (v == k->Values.end()) return ERROR_FILE_NOT_FOUND;
  // The type is set before the size checks, so a caller gets it even with ERROR_MORE_DATA. For 10
  // stored bytes and *size 4, *size becomes 10 and data is left untouched.
  if (type) *type = v->Type;
  DWORD length = static_cast<DWORD>(v->Data.size());
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = length;
    return ERROR_SUCCESS;
  }
  if (*size < length) {
    *size = length;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, v->Data.data(), length);
  *size = length;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE *data, DWORD size) {
  if (reserved || (!data && size)) return ERROR_INVALID_PARAMETER;
  std::string path;
  LSTATUS error = ERROR_SUCCESS;
  if (!BasePath(key, path, error)) return error;
  if (auto it = Handles().find(key); it != Handles().end() && !(it->second.Access & KEY_SET_VALUE))
    return ERROR_ACCESS_DENIED;
  Value v;
  v.Name = name ? name : "";
  v.Type = type;
  if (size) v.Data.assign(reinterpret_cast<const char *>(data), size);
  return Modify([&](Store &s, bool &dirty) -> LSTATUS {
    Key *k = FindKey(s, path);
    if (!k) {
      if (key != HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND; // deleted meanwhile
      // The root gets its entry with its first value, since RegCreateKeyA adds only the levels
      // below its base.
      s.Keys.push_back(Key{path, {}});
      k = &s.Keys.back();
    }
    auto it = std::find_if(k->Values.begin(), k->Values.end(), [&](const Value &o) { return SameName(o.Name, v.Name); });
    if (it != k->Values.end()) {
      // Only type and data change; the name keeps the spelling it was first stored with.
      it->Type = v.Type;
      it->Data = v.Data;
    } else {
      k->Values.push_back(v);
    }
    dirty = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  // Only the handle goes; stored data was already written by each set. A second close of the same
  // handle gives ERROR_INVALID_HANDLE.
  return Handles().erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
