#include "render/imageclass.h"

#include "base/errors.h"
#include "animation/hwl.h"
#include "base/parallel.h"
#include "bookdata/myclasses.h"
#include "render/resample.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <vector>

namespace {
// Items live in the vector itself, so adding a picture may move them: a reference from ImageAt
// must not be kept across an add or a clear.
std::vector<TImageItem> &Images() {
  static std::vector<TImageItem> table;
  return table;
}

// Decoded size of the table's pictures. Pending ones are counted from their headers, so the budget
// covers them before they are decoded.
int64_t &TableBytes() {
  static int64_t bytes = 0;
  return bytes;
}

TPictureDecoding &Decoding() {
  static TPictureDecoding decoding = TPictureDecoding::AtLoad;
  return decoding;
}

int64_t BytesOf(const TXif &picture) { return int64_t(std::max(picture.Width, 0)) * std::max(picture.Height, 0) * 4; }

// The bytes a stored picture takes decoded, from its header alone; 0 for a
// form without pixels (the decoder reports what is wrong with it).
uint64_t DeclaredBytes(const TXif::TStored &stored) {
  if (!stored.Hwl) return uint64_t(std::max(stored.Width, 0)) * uint64_t(std::max(stored.Height, 0)) * 4;
  const std::string &d = stored.Data;
  if (d.size() < 8 || (d[7] != 8 && d[7] != 24)) return 0;
  // Little-endian: bytes 0x40 0x01 give 0x0140 = 320. The step through uint8_t keeps a byte above
  // 127 from turning negative.
  auto u16 = [&](size_t at) { return uint64_t(uint8_t(d[at])) | uint64_t(uint8_t(d[at + 1])) << 8; };
  return u16(3) * u16(5) * 4;
}

// Refuses the picture at `index` when the table's pictures and those
// planned before it (`planned` bytes) would pass the budget with it.
void CheckBudget(const TXif::TStored &stored, size_t index, uint64_t &planned) {
  const uint64_t bytes = DeclaredBytes(stored);
  // The min keeps the subtraction from wrapping when planned is already past the budget. With a
  // budget of 100 and 90 planned, a picture of 10 passes and one of 11 is refused; with 120
  // planned nothing is left.
  if (bytes > uint64_t(BookPictureBudget) - std::min<uint64_t>(planned, BookPictureBudget)) {
    const std::string size = stored.Hwl ? std::to_string(bytes / 4) + " pixels"
                                        : std::to_string(stored.Width) + " x " + std::to_string(stored.Height) + " pixels";
    throw ERangeError("picture " + std::to_string(index) + " of " + size +
                      " takes the book's pictures past their budget of " + std::to_string(BookPictureBudget >> 20) +
                      " MiB decoded");
  }
  planned += bytes;
}
} // namespace

int64_t ImageTableBytes() { return TableBytes(); }

void SetPictureDecoding(TPictureDecoding decoding) { Decoding() = decoding; }

// Fills a single item; the budget and the table's byte total are not touched here.
void TImageItem::ReadFrom(TFile &stream) {
  ImageAscent = stream.ReadInt();
  ImageFlag = stream.ReadByte();
  Picture = std::make_unique<TXif>(0, 0, false);
  Picture->LoadImage(stream);
}

int32_t TImageItem::PictureWidth() const {
  if (Picture->Width < 0) throw ERangeError("negative picture width");
  return Picture->Width;
}

int32_t TImageItem::PictureHeight() const {
  if (Picture->Height < 0) throw ERangeError("negative picture height");
  return Picture->Height;
}

// Keeps one scaled copy per item, so the returned reference holds only until a call with another
// scale or key replaces that copy. Picture must be set, which ImageAt sees to for pending items.
const TXif &TImageItem::PictureAt(double scale, const uint32_t *key) {
  if (scale == 1.0 || Picture->Width <= 0 || Picture->Height <= 0) return *Picture;
  // No key and a key of 0 both end up as 0 here; ScaledKeyed tells them apart in the test below.
  const uint32_t keyPixel = key ? *key & 0x00FFFFFF : 0;
  if (ScaledPicture && ScaledFor == scale && ScaledKeyed == (key != nullptr) && ScaledKey == keyPixel)
    return *ScaledPicture;
  // A side never shrinks to nothing: width 3 at scale 0.1 rounds to 0 and is raised to 1.
  const int64_t width = std::max<int64_t>(1, std::llround(Picture->Width * scale));
  const int64_t height = std::max<int64_t>(1, std::llround(Picture->Height * scale));
  if (width * height * 4 > MaxPictureBytes) throw ERangeError("a picture scaled to " + std::to_string(width) + " x " +
                                                            std::to_string(height) + " is too large");
  // The resized picture is complete before the old one is replaced, so if resizing throws, the old
  // copy and the fields describing it still match.
  ScaledPicture = std::make_unique<TXif>(
      ResizedPicture(*Picture, static_cast<int32_t>(width), static_cast<int32_t>(height), key ? &keyPixel : nullptr));
  ScaledFor = scale;
  ScaledKeyed = key != nullptr;
  ScaledKey = keyPixel;
  return *ScaledPicture;
}

// Decodes straight away whatever the decoding mode, and adds to the total only once the picture
// has loaded.
int32_t AddImageFrom(TFile &stream) {
  TImageItem item;
  item.ImageAscent = stream.ReadInt();
  item.ImageFlag = stream.ReadByte();
  const TXif::TStored stored = TXif::ReadStored(stream);
  uint64_t planned = uint64_t(TableBytes());
  CheckBudget(stored, Images().size(), planned);
  item.Picture = std::make_unique<TXif>(0, 0, false);
  item.Picture->LoadStored(stored);
  TableBytes() += BytesOf(*item.Picture);
  Images().push_back(std::move(item));
  return CheckedCast<int32_t>(Images().size() - 1);
}

// Takes ownership of the picture and returns its position. It does not check the budget; a null
// picture counts as 0 bytes.
int32_t AddImage(std::unique_ptr<TXif> picture, int32_t ascent, uint8_t flag) {
  TImageItem item;
  item.Picture = std::move(picture);
  item.ImageAscent = ascent;
  item.ImageFlag = flag;
  TableBytes() += item.Picture ? BytesOf(*item.Picture) : 0;
  Images().push_back(std::move(item));
  return CheckedCast<int32_t>(Images().size() - 1);
}

void ClearImages() {
  Images().clear();
  TableBytes() = 0;
}

TImageItem &ImageAt(int32_t position) {
  TImageItem &item = CheckedAt(Images(), position, "image table");
  if (item.Pending) {
    // Its bytes were counted when the record was read.
    auto picture = std::make_unique<TXif>(0, 0, false);
    picture->LoadStored(*item.Pending);
    item.Picture = std::move(picture);
    item.Pending.reset();
    // One picture at a time, now and then: the HWL decoder's working planes
    // (megabytes for a photograph) would otherwise stay with the reader.
    HwlReleaseScratch();
  }
  return item;
}

int32_t ImageCount() { return CheckedCast<int32_t>(Images().size()); }

void AddImagesFrom(TFile &stream, uint32_t count) {
  // The records are read in order; their pictures are decoded on the cores.
  // The error raised is the one reading them one by one would meet first: a
  // picture that does not decode before a record that cannot be read.
  struct TRecord {
    int32_t Ascent = 0;
    uint8_t Flag = 0;
    TXif::TStored Stored;
  };
  std::vector<TRecord> records;
  std::exception_ptr readError;
  // A picture past the budget is refused, like a record that cannot be
  // read, before anything is decoded for it.
  uint64_t planned = uint64_t(TableBytes());
  try {
    for (uint32_t i = 0; i < count; i++) {
      TRecord r;
      r.Ascent = stream.ReadInt();
      r.Flag = stream.ReadByte();
      r.Stored = TXif::ReadStored(stream);
      // The index is the position the picture would get, counting the records read but not yet
      // added.
      CheckBudget(r.Stored, Images().size() + records.size(), planned);
      records.push_back(std::move(r));
    }
  } catch (...) {
    readError = std::current_exception();
  }
  // After a read error the pictures are decoded even in this mode, because a bad one among the
  // earlier records has to be reported first.
  if (Decoding() == TPictureDecoding::WhenUsed && !readError) {
    for (TRecord &r : records) {
      TImageItem item;
      item.ImageAscent = r.Ascent;
      item.ImageFlag = r.Flag;
      TableBytes() += int64_t(DeclaredBytes(r.Stored));
      item.Pending = std::make_unique<TXif::TStored>(std::move(r.Stored));
      Images().push_back(std::move(item));
    }
    return;
  }
  // One slot per record, so each decode writes only to its own index and the results stay in
  // record order.
  std::vector<std::unique_ptr<TXif>> pictures(records.size());
  std::vector<std::exception_ptr> errors(records.size());
  auto decode = [&](size_t i) {
    try {
      auto picture = std::make_unique<TXif>(0, 0, false);
      picture->LoadStored(records[i].Stored);
      pictures[i] = std::move(picture);
    } catch (...) {
      errors[i] = std::current_exception();
    }
    // Frees the stored bytes as soon as they are decoded; the pixel counts therefore have to be
    // taken before decoding begins.
    records[i].Stored = {};
  };
  uint64_t pixels = 0;
  for (const TRecord &r : records) pixels += r.Stored.Pixels();
  if (pixels < ParallelPicturePixels || records.size() < 2) {
    // Stops after the first failure, as later pictures could not change which error is raised.
    for (size_t i = 0; i < records.size() && !(i > 0 && errors[i - 1]); i++) decode(i);
  } else {
    // The largest first, so that no big picture starts last and is waited for alone.
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Pixel counts of 10, 500 and 40 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].Stored.Pixels() > records[b].Stored.Pixels(); });
    ParallelFor(order.size(), [&](size_t j) { decode(order[j]); });
  }
  HwlReleaseScratch();
  // Goes by record order, not by which decode failed first in time. Nothing has been added to the
  // table yet.
  for (std::exception_ptr &e : errors)
    if (e) std::rethrow_exception(e);
  for (size_t i = 0; i < records.size(); i++) AddImage(std::move(pictures[i]), records[i].Ascent, records[i].Flag);
  // The pictures before the unreadable record are in the table by now and stay there.
  if (readError) std::rethrow_exception(readError);
}

void LoadImages(TFile &stream) {
  uint32_t count = static_cast<uint32_t>(stream.ReadInt());
  // The smallest record: ascent, flag and a 12-byte plain-form header.
  int32_t remaining = stream.Remaining();
  // 4 + 1 + 12 = 17 bytes a record, multiplied in 64 bits so a huge count cannot wrap. This
  // refuses it before any record is read; a negative remaining skips the test.
  if (remaining >= 0 && uint64_t(count) * 17 > uint64_t(remaining))
    throw ERangeError("image count " + std::to_string(count) + " cannot fit in " + std::to_string(remaining) + " bytes");
  AddImagesFrom(stream, count);
}
