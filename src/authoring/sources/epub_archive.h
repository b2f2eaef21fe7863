// The zip container of an EPUB, read with libzip from memory: member names
// checked to stay inside the book, members read with a cap on what they
// unpack to.
#pragma once

#include "base/errors.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A fault that ends reading the EPUB: one line naming what is wrong.
class EpubError : public EQuorlin {
public:
  using EQuorlin::EQuorlin;
};

// The book as a whole unpacks past its cap: no member may be read any more,
// so this ends the run even where a damaged member would only be left out.
class EpubTotalError : public EpubError {
public:
  using EpubError::EpubError;
};

// Warnings of one run, each printed once.
// Where a stretch of a generated Markdown file comes from: from its line on,
// the EPUB's document and line.
struct TLineOrigin {
  int Line = 0;
  std::string Document;
  int DocumentLine = 0;
};

struct TEpubLog {
  std::vector<std::string> Warnings;
  void Warn(const std::string &what);
  // The place being converted ("EPUB/text/ch1.xhtml:12"), for warnings
  // about what stands there.
  std::string Where;
  void WarnHere(const std::string &what) { Warn(Where.empty() ? what : Where + ": " + what); }

private:
  std::set<std::string> Seen;
};

class TEpubArchive {
public:
  // Caps on what one member and all members together unpack to.
  static constexpr uint64_t MemberCap = 64ull << 20;
  static constexpr uint64_t TotalCap = 512ull << 20;

  // Opens the zip held in bytes (kept by the archive); a damaged zip is an
  // EpubError. Names that leave the book are reported and not readable.
  TEpubArchive(std::string bytes, TEpubLog &log);
  ~TEpubArchive();
  TEpubArchive(const TEpubArchive &) = delete;
  TEpubArchive &operator=(const TEpubArchive &) = delete;

  bool Has(const std::string &name) const { return Index.count(name) != 0; }
  // The member's bytes; a missing member, a damaged one, one whose stored
  // data overlaps another's or one past maxBytes (the member cap when 0) is
  // an EpubError naming it. Every byte unpacked counts to the book's total,
  // also those of a member that fails; past the total every read is an
  // EpubTotalError.
  std::string Read(const std::string &name, uint64_t maxBytes = 0);
  // What all reads together have unpacked.
  uint64_t UnpackedBytes() const { return Unpacked; }
  // Names in stored order.
  const std::vector<std::string> &Names() const { return Order; }

private:
  struct TZip;
  std::string Bytes;
  std::unique_ptr<TZip> Zip;
  std::map<std::string, uint64_t> Index;
  // Members whose stored data lies in another's: the name of that one.
  std::map<std::string, std::string> Overlapping;
  std::vector<std::string> Order;
  uint64_t Unpacked = 0;
};

// A path inside the book: base is the folder of the referring member
// ("OEBPS/text"), href a relative reference (percent-encoded, maybe with a
// #fragment, which is dropped). Empty when it leaves the book or is not a
// plain relative path.
std::string ResolveHref(const std::string &base, const std::string &href);

// The folder part of a member name ("a/b/c.xhtml" -> "a/b").
std::string FolderOf(const std::string &name);
