#include "render/imageclass.h"

#include "base/errors.h"
#include "animation/hwl.h"
#include "base/parallel.h"
#include "bookdata/myclasses.h"

#include <exception>

#include <vector>

namespace {
std::vector<TImageItem> &Images() {
  static std::vector<TImageItem> table;
  return table;
}
} // namespace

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

int32_t AddImageFrom(TFile &stream) {
  TImageItem item;
  item.ReadFrom(stream);
  Images().push_back(std::move(item));
  return CheckedCast<int32_t>(Images().size() - 1);
}

int32_t AddImage(std::unique_ptr<TXif> picture, int32_t ascent, uint8_t flag) {
  TImageItem item;
  item.Picture = std::move(picture);
  item.ImageAscent = ascent;
  item.ImageFlag = flag;
  Images().push_back(std::move(item));
  return CheckedCast<int32_t>(Images().size() - 1);
}

void ClearImages() { Images().clear(); }

TImageItem &ImageAt(int32_t position) { return CheckedAt(Images(), position, "image table"); }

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
  try {
    for (uint32_t i = 0; i < count; i++) {
      TRecord r;
      r.Ascent = stream.ReadInt();
      r.Flag = stream.ReadByte();
      r.Stored = TXif::ReadStored(stream);
      records.push_back(std::move(r));
    }
  } catch (...) {
    readError = std::current_exception();
  }
  std::vector<std::unique_ptr<TXif>> pictures(records.size());
  auto decode = [&](size_t i) {
    auto picture = std::make_unique<TXif>(0, 0, false);
    picture->LoadStored(records[i].Stored);
    records[i].Stored = {};
    pictures[i] = std::move(picture);
  };
  // A few small pictures are not worth the workers' start-up and memory.
  uint64_t pixels = 0;
  for (const TRecord &r : records) pixels += r.Stored.Pixels();
  if (pixels < 1000000) {
    for (size_t i = 0; i < records.size(); i++) decode(i);
  } else {
    ParallelFor(records.size(), decode);
  }
  HwlReleaseScratch();
  for (size_t i = 0; i < records.size(); i++) AddImage(std::move(pictures[i]), records[i].Ascent, records[i].Flag);
  if (readError) std::rethrow_exception(readError);
}

void LoadImages(TFile &stream) {
  uint32_t count = static_cast<uint32_t>(stream.ReadInt());
  // The smallest record: ascent, flag and a 12-byte plain-form header.
  int32_t remaining = stream.Remaining();
  if (remaining >= 0 && uint64_t(count) * 17 > uint64_t(remaining))
    throw ERangeError("image count " + std::to_string(count) + " cannot fit in " + std::to_string(remaining) + " bytes");
  AddImagesFrom(stream, count);
}
