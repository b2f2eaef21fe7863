// quorlin-book check BOOK: the book read part by part, as the reader would
// read it over all of its pages.
#include "authoring/output/check_book.h"

#include "base/errors.h"
#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "bookdata/container.h"
#include "bookdata/localetexts.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"
#include "render/paraclasses.h"
#include "render/xif3.h"

#include <exception>
#include <memory>

namespace {

// Walks through one book and collects what is wrong with it. Source is read by position, so the
// parts depend on where the one before left it. An exception caught by Try becomes an entry in
// Result; one thrown outside it ends the walk.
struct TWalk {
  TMemFile Source;
  TBookCheck Result;

  explicit TWalk(std::string bytes) : Source(std::move(bytes)) {}

  // Turns an exception from read into a damage entry and returns false. Nothing is rolled back:
  // Source and the captured variables stay as read left them.
  template <class F> bool Try(const std::string &what, F &&read, TBookDamage::TPart part = TBookDamage::Other) {
    try {
      read();
      return true;
    } catch (const std::exception &e) {
      Result.Damage.push_back({part, what, e.what()});
      return false;
    }
  }

  // A compressed block; when it does not unpack, the reading goes on after
  // its stored length. False when the block is damaged.
  bool Block(const std::string &what, TMemFile &into) {
    // The length is read ahead and the position put back, because UnpackBlock starts at the length
    // itself. It is needed later to step over a block that does not unpack.
    const int32_t start = Source.GetPosition();
    const int32_t length = Source.ReadInt();
    Source.Seek(start);
    if (Try(what, [&] { UnpackBlock(Source, into, kMaxUnpackedSize, what); })) return true;
    // Without a usable length the next part cannot be found, so this is thrown past Try. In a book
    // of 100 bytes with start = 20, at most 76 bytes can follow the length.
    if (length < 0 || length > Source.GetSize() - start - 4)
      throw ERangeError(what + " of " + std::to_string(length) + " bytes runs past the end of the book");
    Source.Seek(start + 4 + length);
    return false;
  }

  void Pictures(TMemFile &block) {
    int32_t count = 0;
    // The count is checked before the loop relies on it: 100 remaining bytes hold at most 5
    // records of 17 bytes. The product is 64-bit, so a huge count cannot overflow and slip
    // through.
    if (!Try("picture block", [&] {
          count = block.ReadInt();
          // The smallest record: ascent, flag and a 12-byte plain-form header.
          if (count < 0 || int64_t(count) * 17 > block.Remaining())
            throw ERangeError("picture count " + std::to_string(count) + " cannot fit in " +
                              std::to_string(block.Remaining()) + " bytes");
        }))
      return;
    Result.Pictures = count;
    for (int32_t i = 0; i < count; ++i) {
      const std::string what = "picture " + std::to_string(i);
      TXif::TStored stored;
      // A record whose frame cannot be read hides where the next one starts.
      if (!Try(
              what,
              [&] {
                block.ReadInt();
                block.ReadByte();
                stored = TXif::ReadStored(block);
              },
              TBookDamage::Picture)) {
        // Records have no index, so the rest is given up as one entry: with 5 pictures and a
        // broken frame at 1, "pictures 2 to 4". After the last picture there is nothing to add.
        if (i + 1 < count)
          Result.Damage.push_back({TBookDamage::Other,
                                   "pictures " + std::to_string(i + 1) + " to " + std::to_string(count - 1),
                                   "not read: the record before them cannot be framed"});
        return;
      }
      // The frame is already read, so the block stands at the next record and a failure here costs
      // only this picture.
      Try(
          what,
          [&] {
            TXif picture(0, 0, false);
            picture.LoadStored(stored);
          },
          TBookDamage::Picture);
    }
  }

  // Reads the parts in their stored order. A header or entry table that fails means this is no
  // book at all and raises TNotABook; later damage is collected as long as the next part can still
  // be found.
  void Run() {
    TBookHeader header;
    ttable entries;
    try {
      ReadHeader(Source, header);
      ReadEntryTable(Source, entries);
    } catch (const std::exception &e) {
      throw TNotABook{e.what()};
    }
    Try("interface texts (entry \"locale\")", [&] { LoadTexts(ValueOf(entries, "locale")); });

    TMemFile block;
    if (Block("picture block", block)) Pictures(block);
    if (Block("anchor block", block)) Try("anchor block", [&] { ReadAnchors(block); });

    const int32_t p = Source.ReadInt();
    // At least one record is required, the reserved one; offsets.back() below relies on it.
    if (p < 1 || int64_t(p) * 4 > Source.Remaining())
      throw ERangeError("page table count " + std::to_string(p) + " does not fit the book");
    std::vector<int32_t> offsets(static_cast<size_t>(p));
    for (int32_t &offset : offsets) offset = Source.ReadInt();
    Result.Pages = p - 1;

    // The style block follows the reserved last page record.
    const int32_t reserved = offsets.back();
    // A record needs at least 5 bytes, the flag and the payload length. Skipping the payload
    // leaves Source at the style block, so that block is tried only when this succeeds.
    if (Try("reserved page record", [&] {
          if (reserved < 0 || reserved > Source.GetSize() - 5)
            throw ERangeError("offset " + std::to_string(reserved) + " lies past the end of the book");
          Source.Seek(reserved);
          Source.ReadByte();
          const int32_t n = Source.ReadInt();
          if (n < 0 || n > Source.Remaining())
            throw ERangeError("payload of " + std::to_string(n) + " bytes runs past the end of the book");
          Source.Seek(Source.GetPosition() + n);
        }))
      if (Block("style block", block)) Try("style block", [&] { LoadStyles(block); });

    // Stops before the reserved record. Each page is found by its own offset and decoded into
    // fresh objects, so a damaged page does not affect the next.
    for (int32_t i = 0; i + 1 < p; ++i)
      Try(
          "page " + std::to_string(i),
          [&] {
            TMemFile record;
            ReadPageRecord(Source, offsets[static_cast<size_t>(i)], record);
            TPage page;
            page.DecodeRecord(record);
          },
          TBookDamage::Page);
  }
};

} // namespace

TBookCheck CheckBookBytes(const std::string &bytes) {
  if (bytes.size() > INT32_MAX) throw ERangeError("the book is larger than 2 GiB");
  TWalk walk(bytes);
  walk.Run();
  // Then the reader's own opening, exactly as the reader runs it: limits
  // that hold for the whole book (the pictures' budget) stop it where every
  // part alone is sound.
  try {
    TBook book;
    LoadBookFrom(book, std::make_unique<TMemFile>(bytes));
  } catch (const std::exception &e) {
    walk.Result.Damage.push_back({TBookDamage::Other, "the book as the reader opens it", e.what()});
  }
  // Reached whether or not the loading above succeeded, since its exception is caught.
  ClearImages();
  return walk.Result;
}

// Prints a line for each damage and then a summary; returns 0 without damage, otherwise 1. What is
// neither page nor picture is counted by subtraction: 4 entries with 2 pages and 1 picture leave
// "1 other part".
int ReportBookCheck(const std::string &name, const TBookCheck &check, FILE *out) {
  int pages = 0, pictures = 0;
  for (const TBookDamage &d : check.Damage) {
    std::fprintf(out, "%s: %s: %s\n", name.c_str(), d.What.c_str(), d.Error.c_str());
    pages += d.Part == TBookDamage::Page;
    pictures += d.Part == TBookDamage::Picture;
  }
  auto plural = [](int n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
  if (check.Damage.empty()) {
    std::fprintf(out, "%s: sound: %s and %s read\n", name.c_str(), plural(check.Pages, "page").c_str(),
                 plural(check.Pictures, "picture").c_str());
    return 0;
  }
  std::fprintf(out, "%s: damaged: %d of %s, %d of %s, %d other part%s\n", name.c_str(), pages,
               plural(check.Pages, "page").c_str(), pictures, plural(check.Pictures, "picture").c_str(),
               int(check.Damage.size()) - pages - pictures, int(check.Damage.size()) - pages - pictures == 1 ? "" : "s");
  return 1;
}
