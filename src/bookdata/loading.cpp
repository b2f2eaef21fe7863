#include "bookdata/loading.h"

#include "base/codepages.h"
#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "bookdata/localetexts.h"
#include "platform/win32.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifndef QUORLIN_FALLBACK_BOOK
#define QUORLIN_FALLBACK_BOOK ""
#endif

// ---------------------------------------------------------------------------
// Finding the book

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

// An absolute fallback stands as it is; a relative one (share/quorlin/book.bin
// of an installed reader) is taken from the folder above the program's, so the
// reader finds its book under whatever prefix it was installed. Empty: book.bin
// next to the program.
const char *FallbackBookPath() {
  static std::string path = [] {
    const std::string p = QUORLIN_FALLBACK_BOOK;
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return p;
    char module[1024];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    // A return value equal to the buffer size means the path was cut off, so the folder is then
    // treated as unknown.
    std::string dir = n > 0 && n < sizeof module ? std::string(module, n) : std::string();
    size_t slash = dir.find_last_of("\\/");
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    if (p.empty()) return dir + "book.bin";
    if (dir.empty()) return p;
    // The search starts before the trailing slash: "/opt/q/bin/" gives "/opt/q/", to which p is
    // added. A folder with no slash before its last one gets "../" instead.
    slash = dir.size() < 2 ? std::string::npos : dir.find_last_of("\\/", dir.size() - 2);
    return (slash == std::string::npos ? dir + "../" : dir.substr(0, slash + 1)) + p;
  }();
  return path.c_str();
}

// A missing book ends with a message naming every place that was tried.
static std::unique_ptr<TFile> OpenExistingBook(const std::string &path, const std::string &tried) {
  // Writing is tried first; a read-only book falls through to the second open, whose error is the
  // one reported.
  try {
    return std::make_unique<TDiskFile>(path, TDiskFile::TMode::OpenExisting);
  } catch (const EIOError &) {
  }
  try {
    return std::make_unique<TDiskFile>(path, TDiskFile::TMode::ReadOnly);
  } catch (const EIOError &e) {
    // A directory, a device or a file too large is named as such.
    if (e.Code == EISDIR || e.Code == EINVAL || e.Code == EFBIG) throw;
    throw EIOError("no book found (" + tried + path + "): " + std::strerror(e.Code), e.Code);
  }
}

void CheckResourceInImage(const void *data, uint32_t size, const void *imageBase, uint32_t imageSize) {
  const auto at = reinterpret_cast<uintptr_t>(data), base = reinterpret_cast<uintptr_t>(imageBase);
  // Both tests subtract rather than add, so a huge size cannot wrap round. With an image of 1000
  // bytes and data at offset 900, a size of 100 passes and 101 fails.
  if (at < base || at - base > imageSize || size > imageSize - (at - base))
    throw ERangeError("the program's QUORLIN resource of " + std::to_string(size) + " bytes at offset " +
                      std::to_string(at - base) + " runs past the program's image of " + std::to_string(imageSize) +
                      " bytes");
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
    MODULEINFO image{};
    if (!GetModuleInformation(GetCurrentProcess(), self, &image, sizeof image))
      throw ERangeError("the program's own image cannot be found");
    CheckResourceInImage(data, size, image.lpBaseOfDll, image.SizeOfImage);
    if (size > INT32_MAX) throw ERangeError("the program's QUORLIN resource is larger than 2 GiB");
    return std::make_unique<TPtrFile>(data, static_cast<int32_t>(size));
  }
  // The program carries resources that cannot be read: its own book is
  // damaged, and another book must not open in its place.
  if (GetLastError() == ERROR_INVALID_DATA) throw EUnpackError("the resources this program carries are damaged");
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
  // Division avoids an overflow in count * minimalRecord: with 103 bytes left and records of 4, a
  // count of 25 passes and 26 fails. A negative left means the size is unknown, and the test is
  // skipped.
  if (left >= 0 && count > left / minimalRecord)
    throw ERangeError(std::string(what) + " count " + std::to_string(count) + " cannot fit the " + std::to_string(left) +
                      " bytes that remain");
}

int BookCodePage(const ttable &entries) {
  const std::string value = ValueOf(entries, "codepage");
  // Exactly four digits are accepted, so std::stoi can neither fail nor overflow; "01252" and
  // "1252 " give 0.
  if (value.size() != 4) return 0;
  for (char c : value)
    if (c < '0' || c > '9') return 0;
  int codepage = std::stoi(value);
  return IsWindowsCodePage(codepage) ? codepage : 0;
}

void LoadBook(TBook &book, const std::function<void()> &notification) {
  LoadBookFrom(book, FindBookSource(), notification);
}

void LoadBookFrom(TBook &book, std::unique_ptr<TFile> source, const std::function<void()> &notification) {
  TMemFile block;
  source->Seek(0);
  book.ClearBook();
  book.Source = std::move(source);
  // source is null after the move; src stays valid as long as book.Source is not replaced.
  TFile &src = *book.Source;

  ReadHeader(src, book.Header);
  ReadEntryTable(src, book.Entries);
  if (int codepage = BookCodePage(book.Entries)) SetFontCharset(CharsetOfWindowsCodePage(codepage));
  // The texts come before the notification so that the callback can already call Translate.
  LoadTexts(ValueOf(book.Entries, "locale"));
  if (notification) notification();

  // block is reused for images, anchors and styles, so each must be fully decoded before the next
  // UnpackBlock overwrites it.
  UnpackBlock(src, block, kMaxUnpackedSize, "image block");
  LoadImages(block);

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
  // The 5 bytes are the record's flag byte and payload length: in a container of 100 bytes an
  // offset of 95 passes and 96 fails.
  if (size >= 0 && (reserved > size || size - reserved < 5))
    throw ERangeError("the last page record's offset " + std::to_string(reserved) + " lies past the end of the container (" +
                      std::to_string(size) + " bytes)");
  src.Seek(reserved);
  src.ReadByte();
  int32_t n = src.ReadInt();
  if (n < 0) throw ERangeError("reserved page record has payload length " + std::to_string(n));
  // The reserved payload is stepped over without unpacking; CheckedAdd catches a length that would
  // carry the position past int32.
  src.Seek(CheckedAdd(src.GetPosition(), n));

  UnpackBlock(src, block, kMaxUnpackedSize, "style block");
  LoadStyles(block);

  // The reserved record has done its work of pointing to the styles, so a table of p entries
  // leaves p - 1 pages.
  book.Pages.pop_back();
}
