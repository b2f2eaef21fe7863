#include "bookdata/loading.h"

#include "base/errors.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Header

std::string TBookHeader::ShortText(const uint8_t (&field)[256]) {
  return std::string(reinterpret_cast<const char *>(field) + 1, field[0]);
}

void TBookHeader::SetShortText(uint8_t (&field)[256], const std::string &text) {
  if (text.size() > 255) throw ERangeError("short text of " + std::to_string(text.size()) + " bytes");
  std::memset(field, 0, sizeof field);
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

int32_t TBookHeader::ColumnWidth() const { return CheckedSub(ViewWidth, CheckedAdd(LeftMargin, RightOffset)); }

bool TBookHeader::IsTwoPage() const { return CheckedMul(2, ColumnWidth()) < ViewWidth; }

void ReadHeader(TFile &source, TBookHeader &header) {
  int32_t got = source.Read(&header, sizeof header);
  if (got != static_cast<int32_t>(sizeof header))
    throw ERangeError("container of " + std::to_string(got) + " bytes is shorter than its 1603-byte header");
}

void ReadEntryTable(TFile &source, ttable &entries) {
  int32_t left = source.Remaining();
  if (left >= 0 && left < 4) throw ERangeError("the entry table is cut off before its length");
  int32_t at = source.GetPosition();
  int32_t n = source.ReadInt();
  left = source.Remaining();
  if (n < 0 || (left >= 0 && n > left))
    throw ERangeError("the entry table at offset " + std::to_string(at) + " claims " + std::to_string(n) +
                      " bytes, " + std::to_string(left) + " remain");
  source.Seek(at);
  std::string bytes = source.ReadString();
  DecodeTable(bytes, entries);
  ResetCursor(entries);
}

// ---------------------------------------------------------------------------
// bzip2

static const char *BzipErrorName(int code) {
  switch (code) {
  case BZ_SEQUENCE_ERROR: return "sequence error";
  case BZ_PARAM_ERROR: return "parameter error";
  case BZ_MEM_ERROR: return "out of memory";
  case BZ_DATA_ERROR: return "corrupt data";
  case BZ_DATA_ERROR_MAGIC: return "not a bzip2 stream";
  case BZ_IO_ERROR: return "I/O error";
  case BZ_UNEXPECTED_EOF: return "unexpected end";
  case BZ_OUTBUFF_FULL: return "output buffer full";
  case BZ_CONFIG_ERROR: return "library misconfigured";
  default: return "unknown error";
  }
}

namespace {
// Ends the decompression stream on every way out.
struct TBzStream {
  bz_stream S{};
  bool Open = false;
  ~TBzStream() {
    if (Open) BZ2_bzDecompressEnd(&S);
  }
};
} // namespace

std::string Unpack(const void *data, size_t length, size_t estimate, size_t limit, const std::string &what) {
  if (length > UINT32_MAX) throw EUnpackError(what + " too large");
  if (estimate == 0) estimate = 256;
  size_t step = estimate;
  std::string out(std::min(estimate, limit + 1), '\0');
  TBzStream bz;
  int rc = BZ2_bzDecompressInit(&bz.S, 0, 0);
  if (rc != BZ_OK) throw EUnpackError(what + ": bzip2 initialisation failed: " + BzipErrorName(rc));
  bz.Open = true;
  bz.S.next_in = const_cast<char *>(static_cast<const char *>(data));
  bz.S.avail_in = static_cast<unsigned>(length);
  size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() > limit) throw EUnpackError(what + " unpacks to more than " + std::to_string(limit) + " bytes");
      out.resize(std::min(out.size() + step, limit + 1));
    }
    size_t room = std::min(out.size() - produced, size_t(UINT32_MAX));
    bz.S.next_out = out.data() + produced;
    bz.S.avail_out = static_cast<unsigned>(room);
    rc = BZ2_bzDecompress(&bz.S);
    produced += room - bz.S.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) throw EUnpackError(what + ": bzip2 " + BzipErrorName(rc));
    if (bz.S.avail_out != 0) {
      // Room was left and the stream did not end: its bytes ran out.
      throw EUnpackError(what + ": bzip2 stream ends before its end marker");
    }
  }
  if (produced > limit) throw EUnpackError(what + " unpacks to more than " + std::to_string(limit) + " bytes");
  out.resize(produced);
  return out;
}

std::string UnpackString(const std::string &packed, size_t limit, const std::string &what) {
  size_t estimate = (packed.size() + 255) / 256 * 256;
  return Unpack(packed.data(), packed.size(), estimate, limit, what);
}

void UnpackBlock(TFile &from, TMemFile &into, size_t limit, const std::string &what) {
  int32_t at = from.GetPosition();
  std::string name = what + " at offset " + std::to_string(at);
  if (from.Remaining() >= 0 && from.Remaining() < 4) throw ERangeError(name + " is cut off before its length");
  int32_t c = from.ReadInt();
  if (c <= 0) throw ERangeError(name + " has length " + std::to_string(c));
  int32_t left = from.Remaining();
  if (left >= 0 && c > left)
    throw ERangeError(name + " of " + std::to_string(c) + " bytes runs past the end (" + std::to_string(left) +
                      " bytes remain)");
  std::string packed(static_cast<size_t>(c), '\0');
  from.ReadExact(packed.data(), c);
  std::string bytes = Unpack(packed.data(), packed.size(), size_t(10) * static_cast<size_t>(c), limit, name);
  if (bytes.size() > INT32_MAX) throw ERangeError("unpacked block larger than 2 GiB");
  into.SetSize(0);
  into.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  into.Seek(0);
}

void ReadPageRecord(TFile &source, int32_t offset, TMemFile &into) {
  source.Seek(offset);
  source.ReadByte(); // reserved flag
  int32_t n = source.ReadInt();
  if (n < 0) throw ERangeError("page record at offset " + std::to_string(offset) + " has payload length " + std::to_string(n));
  int32_t left = source.Remaining();
  if (left >= 0 && n > left)
    throw ERangeError("page record at offset " + std::to_string(offset) + " of " + std::to_string(n) +
                      " bytes runs past the end (" + std::to_string(left) + " bytes remain)");
  std::string payload(static_cast<size_t>(n), '\0');
  source.ReadExact(payload.data(), n);
  TMemFile temp(std::move(payload));
  UnpackBlock(temp, into, kMaxUnpackedSize, "page record at offset " + std::to_string(offset) + ", block");
}

// ---------------------------------------------------------------------------
// Finding the book

#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "bookdata/localetexts.h"
#include "platform/win32.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"

#ifndef QUORLIN_FALLBACK_BOOK
#define QUORLIN_FALLBACK_BOOK ""
#endif

namespace {
struct TSourceOverride {
  enum { None, Bytes, Path } Kind = None;
  std::string Value;
};
TSourceOverride &Override() {
  static TSourceOverride o;
  return o;
}
} // namespace

void SetBookSourceOverride(std::string bytes) { Override() = {TSourceOverride::Bytes, std::move(bytes)}; }
void SetBookPathOverride(std::string path) { Override() = {TSourceOverride::Path, std::move(path)}; }
void ClearBookSourceOverride() { Override() = {}; }

const char *FallbackBookPath() {
  static std::string path = [] {
    std::string p = QUORLIN_FALLBACK_BOOK;
    if (!p.empty()) return p;
    // Default: book.bin next to the program.
    char module[1024];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    std::string dir = n > 0 && n < sizeof module ? std::string(module, n) : std::string();
    size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string("book.bin") : dir.substr(0, slash + 1) + "book.bin";
  }();
  return path.c_str();
}

// A missing book ends with a message naming every place that was tried.
static std::unique_ptr<TFile> OpenExistingBook(const std::string &path, const std::string &tried) {
  try {
    return std::make_unique<TDiskFile>(path, TDiskFile::TMode::OpenExisting);
  } catch (const EIOError &) {
  }
  try {
    return std::make_unique<TDiskFile>(path, TDiskFile::TMode::ReadOnly);
  } catch (const EIOError &e) {
    throw EIOError("no book found (" + tried + path + "): " + std::strerror(e.Code), e.Code);
  }
}

static std::unique_ptr<TFile> FindBookSource() {
  // A book named explicitly (the Linux reader's argument, tests) comes first.
  const TSourceOverride &o = Override();
  if (o.Kind == TSourceOverride::Bytes) {
    if (o.Value.size() > INT32_MAX) throw ERangeError("book larger than 2 GiB");
    return std::make_unique<TMemFile>(o.Value);
  }
  if (o.Kind == TSourceOverride::Path) return OpenExistingBook(o.Value, "");
  HMODULE self = GetModuleHandleA(nullptr);
  if (HRSRC res = FindResourceA(self, "QUORLIN", RT_RCDATA)) {
    HGLOBAL handle = LoadResource(self, res);
    const void *data = handle ? LockResource(handle) : nullptr;
    DWORD size = SizeofResource(self, res);
    // A size of 0 would make the stream unbounded.
    if (!data || size == 0) throw ERangeError("the program's QUORLIN resource is empty");
    if (size > INT32_MAX) throw ERangeError("the program's QUORLIN resource is larger than 2 GiB");
    return std::make_unique<TPtrFile>(data, static_cast<int32_t>(size));
  }
  // book.bin is used only when it can be opened for reading and writing.
  if (TDiskFile::CanOpenReadWrite("book.bin")) return std::make_unique<TDiskFile>("book.bin", TDiskFile::TMode::OpenExisting);
  return OpenExistingBook(FallbackBookPath(), "no QUORLIN resource, no writable book.bin in the current directory, ");
}

// ---------------------------------------------------------------------------
// Loading

// Record counts are checked against the bytes that remain before anything
// is allocated for them.
static void CheckCount(int32_t count, int32_t minimalRecord, TFile &block, const char *what) {
  if (count < 0) throw ERangeError(std::string("negative ") + what + " count " + std::to_string(count));
  int32_t left = block.Remaining();
  if (left >= 0 && count > left / minimalRecord)
    throw ERangeError(std::string(what) + " count " + std::to_string(count) + " cannot fit the " + std::to_string(left) +
                      " bytes that remain");
}

void LoadBook(TBook &book, const std::function<void()> &notification) {
  LoadBookFrom(book, FindBookSource(), notification);
}

void LoadBookFrom(TBook &book, std::unique_ptr<TFile> source, const std::function<void()> &notification) {
  TMemFile block;
  source->Seek(0);
  book.ClearBook();
  book.Source = std::move(source);
  TFile &src = *book.Source;

  ReadHeader(src, book.Header);
  ReadEntryTable(src, book.Entries);
  LoadTexts(ValueOf(book.Entries, "locale"));
  if (notification) notification();

  UnpackBlock(src, block, kMaxUnpackedSize, "image block");
  int32_t images = block.ReadInt();
  CheckCount(images, 9, block, "image"); // ascent, flag and a picture length at least
  for (int32_t i = 0; i < images; i++) AddImageFrom(block);

  UnpackBlock(src, block, kMaxUnpackedSize, "anchor block");
  ReadAnchors(block);

  int32_t p = src.ReadInt();
  if (p < 1) throw ERangeError("page table count " + std::to_string(p) + " (at least the reserved record is needed)");
  CheckCount(p, 4, src, "page table");
  book.Pages.clear();
  book.Pages.reserve(static_cast<size_t>(p));
  for (int32_t i = 0; i < p; i++) {
    book.Pages.push_back(std::make_unique<TPage>());
    TPage &page = *book.Pages.back();
    page.Offset = static_cast<uint32_t>(src.ReadInt());
    page.Unloaded = 1;
  }

  // The style block follows the payload of the last, reserved page record.
  int32_t reserved = static_cast<int32_t>(book.Pages.back()->Offset);
  if (reserved < 0) throw ERangeError("page record offset " + std::to_string(book.Pages.back()->Offset) + " out of range");
  int32_t size = src.GetSize();
  if (size >= 0 && (reserved > size || size - reserved < 5))
    throw ERangeError("the last page record's offset " + std::to_string(reserved) + " lies past the end of the container (" +
                      std::to_string(size) + " bytes)");
  src.Seek(reserved);
  src.ReadByte();
  int32_t n = src.ReadInt();
  if (n < 0) throw ERangeError("reserved page record has payload length " + std::to_string(n));
  src.Seek(CheckedAdd(src.GetPosition(), n));

  UnpackBlock(src, block, kMaxUnpackedSize, "style block");
  int32_t styles = block.ReadInt();
  CheckCount(styles, 22, block, "style"); // the fixed fields of a style record
  TStyle scratch;
  for (int32_t i = 0; i < styles; i++) {
    scratch.ReadFrom(block);
    FindOrAddStyle(scratch);
  }

  book.Pages.pop_back();
}
