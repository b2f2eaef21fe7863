// Writer and reader of the resource archive appended to a Linux program.
#include "base/appendres.h"
#include "base/errors.h"

#include <cstring>

namespace appendres {

const char Magic[8] = {'Q', 'R', 'L', 'N', 'R', 'E', 'S', '1'};

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Starts at the last byte, the most significant one: bytes 2C 01 give 0x012C, 300.
uint64_t Get(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

// Bits of v above the given width are dropped silently, so callers check ranges first.
void Put(std::string &out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

struct Cursor {
  const uint8_t *Data;
  size_t Size;
  size_t At = 0;
  const uint8_t *Take(size_t n) {
    // At never passes Size, so the subtraction cannot wrap, while At + n could for a huge n from a
    // damaged file.
    if (n > Size - At) throw EUnpackError("damaged resource directory: entry runs past its end");
    const uint8_t *p = Data + At;
    At += n;
    return p;
  }
  uint64_t Read(int bytes) { return Get(Take(static_cast<size_t>(bytes)), bytes); }
};

ResName ReadName(Cursor &c) {
  uint64_t kind = c.Read(1);
  if (kind == 0) return ResName::Num(static_cast<uint16_t>(c.Read(2)));
  if (kind != 1) throw EUnpackError("damaged resource directory: unknown name kind");
  size_t n = static_cast<size_t>(c.Read(2));
  const uint8_t *p = c.Take(n);
  ResName r;
  r.Text.assign(reinterpret_cast<const char *>(p), n);
  return r;
}

void WriteName(std::string &out, const ResName &n) {
  if (n.IsNumber) {
    Put(out, 0, 1);
    Put(out, n.Number, 2);
    return;
  }
  // The length field has 16 bits; a longer name would be cut there and shift everything read after
  // it.
  if (n.Text.size() > 0xFFFF) throw ERangeError("resource name longer than 65535 bytes");
  Put(out, 1, 1);
  Put(out, n.Text.size(), 2);
  out += n.Text;
}

} // namespace

ResName ResName::Num(uint16_t n) {
  ResName r;
  r.IsNumber = true;
  r.Number = n;
  return r;
}

ResName ResName::Parse(const std::string &s) {
  // At most five digits follow the '#', so v stays within 99999 and cannot overflow. "#70000"
  // passes the digit test but exceeds 16 bits and stays text; "#00123" becomes 123 and prints back
  // as "#123".
  if (s.size() >= 2 && s.size() <= 6 && s[0] == '#') {
    uint32_t v = 0;
    bool digits = true;
    for (size_t i = 1; i < s.size(); i++) {
      if (s[i] < '0' || s[i] > '9') {
        digits = false;
        break;
      }
      v = v * 10 + static_cast<uint32_t>(s[i] - '0');
    }
    if (digits && v <= 0xFFFF) return Num(static_cast<uint16_t>(v));
  }
  ResName r;
  r.Text = s;
  return r;
}

// A number never equals a text, even one with the same digits. Case folding covers only a to z;
// other bytes must match exactly.
bool ResName::operator==(const ResName &o) const {
  if (IsNumber != o.IsNumber) return false;
  if (IsNumber) return Number == o.Number;
  if (Text.size() != o.Text.size()) return false;
  for (size_t i = 0; i < Text.size(); i++)
    if (Upper(Text[i]) != Upper(o.Text[i])) return false;
  return true;
}

std::string ResName::ToString() const {
  if (!IsNumber) return Text;
  std::string r(1, '#');
  r += std::to_string(Number);
  return r;
}

// The first match wins. The pointer refers into Entries and is valid only while that vector is
// unchanged.
const Entry *Directory::Find(const ResName &type, const ResName &name) const {
  for (const Entry &e : Entries)
    if (e.Type == type && e.Name == name) return &e;
  return nullptr;
}

bool ReadDirectory(const uint8_t *file, size_t size, Directory &out) {
  out = Directory{};
  if (!file || size < TrailerSize) return false;
  const uint8_t *t = file + size - TrailerSize;
  if (std::memcmp(t, Magic, sizeof Magic) != 0) return false;
  uint64_t dirLength = Get(t + 8, 4);
  uint64_t start = Get(t + 16, 8);
  uint64_t dirOffset = Get(t + 24, 8);
  uint64_t body = size - TrailerSize;
  // Testing dirOffset against body first keeps the subtraction from wrapping. The directory must
  // end exactly where the trailer begins: a 1000-byte program with 200 bytes of data and a 50-byte
  // directory has start 1000, dirOffset 1200 and body 1250.
  if (dirOffset > body || dirLength != body - dirOffset || start > dirOffset)
    throw EUnpackError("damaged resource archive: directory outside the file");
  Cursor c{file + dirOffset, static_cast<size_t>(dirLength)};
  uint64_t count = c.Read(4);
  // The smallest entry has 22 bytes: two 3-byte numeric names and two 8-byte integers. This
  // rejects an absurd count before the loop starts.
  if (count > dirLength / 22) throw EUnpackError("damaged resource archive: impossible entry count");
  out.ProgramSize = start;
  for (uint64_t i = 0; i < count; i++) {
    Entry e;
    e.Type = ReadName(c);
    e.Name = ReadName(c);
    e.Offset = c.Read(8);
    e.Size = c.Read(8);
    // The size is compared with the space left before the directory, as Offset + Size could wrap.
    if (e.Offset < start || e.Offset > dirOffset || e.Size > dirOffset - e.Offset)
      throw EUnpackError("damaged resource archive: entry " + e.Name.ToString() + " outside the archive");
    out.Entries.push_back(e);
  }
  if (c.At != c.Size) throw EUnpackError("damaged resource archive: bytes after the directory");
  return true;
}

// A file without an archive comes back unchanged; a damaged archive raises the error from
// ReadDirectory.
std::string Strip(const std::string &program) {
  Directory d;
  if (!ReadDirectory(reinterpret_cast<const uint8_t *>(program.data()), program.size(), d)) return program;
  return program.substr(0, static_cast<size_t>(d.ProgramSize));
}

// Rebuilds the archive from scratch: surviving old entries keep their order, new ones follow, and
// all offsets are computed anew.
std::string Append(const std::string &program, const std::vector<NewEntry> &entries) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(program.data());
  Directory old;
  bool had = ReadDirectory(bytes, program.size(), old);

  std::vector<NewEntry> all;
  if (had)
    for (const Entry &e : old.Entries) {
      bool replaced = false;
      for (const NewEntry &n : entries) replaced = replaced || (n.Type == e.Type && n.Name == e.Name);
      // Also compares with the entries already kept, so of old duplicates only the first survives.
      for (const NewEntry &n : all) replaced = replaced || (n.Type == e.Type && n.Name == e.Name);
      if (!replaced)
        all.push_back(NewEntry{e.Type, e.Name, program.substr(static_cast<size_t>(e.Offset), static_cast<size_t>(e.Size))});
    }
  for (const NewEntry &n : entries) {
    bool dup = false;
    // When the new entries repeat a type and name, the last one's data wins but keeps the first
    // one's place.
    for (NewEntry &a : all)
      if (a.Type == n.Type && a.Name == n.Name) a.Data = n.Data, dup = true;
    if (!dup) all.push_back(n);
  }

  std::string out = had ? program.substr(0, static_cast<size_t>(old.ProgramSize)) : program;
  // Taken before any data is added, so it equals the bare program's size, which Strip later cuts
  // back to.
  uint64_t start = out.size();
  std::vector<uint64_t> offsets;
  for (const NewEntry &n : all) {
    offsets.push_back(out.size());
    out += n.Data;
  }
  uint64_t dirOffset = out.size();
  std::string dir;
  if (all.size() > 0xFFFFFFFFu) throw ERangeError("too many resources");
  Put(dir, all.size(), 4);
  for (size_t i = 0; i < all.size(); i++) {
    WriteName(dir, all[i].Type);
    WriteName(dir, all[i].Name);
    Put(dir, offsets[i], 8);
    Put(dir, all[i].Data.size(), 8);
  }
  if (dir.size() > 0xFFFFFFFFu) throw ERangeError("resource directory too large");
  out += dir;
  // The trailer must come to TrailerSize: 8 + 4 + 4 + 8 + 8 = 32 bytes. ReadDirectory finds its
  // fields at offsets 8, 16 and 24, and does not look at the zero word at 12.
  out.append(Magic, sizeof Magic);
  Put(out, dir.size(), 4);
  Put(out, 0, 4);
  Put(out, start, 8);
  Put(out, dirOffset, 8);
  return out;
}

// An entry of zero bytes gives true with an empty out, so only the result tells it from an absent
// one.
bool Extract(const std::string &file, const ResName &type, const ResName &name, std::string &out) {
  Directory d;
  out.clear();
  if (!ReadDirectory(reinterpret_cast<const uint8_t *>(file.data()), file.size(), d)) return false;
  const Entry *e = d.Find(type, name);
  if (!e) return false;
  out = file.substr(static_cast<size_t>(e->Offset), static_cast<size_t>(e->Size));
  return true;
}

} // namespace appendres
