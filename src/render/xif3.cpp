/*
 * Gives access to single pixels and turns stored pictures into view rows. Reading and decoding are
 * separate steps: the first takes the bytes from the stream and tells the two forms apart, the
 * second needs only those bytes. Both decoders hold the announced size against MaxPictureBytes
 * before they allocate pixels, and both report bad data by throwing. Plain data is unpacked
 * straight into the view's memory, while HWL data goes there directly only when it has three
 * channels.
 */
#include "render/xif3.h"

#include "base/bzblock.h"
#include "base/errors.h"
#include "bookdata/myclasses.h"
#include "animation/hwl.h"
#include "render/ViewAsm.h"

#include <cstring>
#include <string>
#include <vector>

uint32_t TXif::PixelAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
  Sync();
  return Row(y)[x];
}

void TXif::PutPixel(int32_t x, int32_t y, uint32_t pixel) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  Sync();
  Row(y)[x] = pixel;
}

// Built from four boxes one pixel thick; each corner is covered by a column and by a row.
void TXif::OutlineBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel) {
  FillBox(x1, y1, x1, y2, pixel);
  FillBox(x2, y1, x2, y2, pixel);
  FillBox(x1, y1, x2, y1, pixel);
  FillBox(x1, y2, x2, y2, pixel);
}

void TXif::MirrorHorizontally() {
  Sync();
  for (int32_t y = 0; y < Height; y++) ReverseRow(Row(y), Width);
}

void TXif::LoadPlain(int32_t width, int32_t height, const std::string &compressed) {
  if (width < 0 || height < 0)
    throw ERangeError("picture size " + std::to_string(width) + " x " + std::to_string(height));
  // Either side alone may be near 2^31, so the bound is checked by division
  // before the product is formed.
  if (width != 0 && height > MaxPictureBytes / 4 / width)
    throw ERangeError("picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  int64_t bytes = int64_t(width) * height * 4;
  if (bytes > MaxPictureBytes)
    throw ERangeError("picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
  // Keeps a few bytes from claiming a huge allocation: 10 compressed bytes may announce at most
  // 15000064 bytes of pixels.
  if (bytes > int64_t(compressed.size()) * MaxBzip2Expansion + 64)
    throw EUnpackError("picture of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels cannot come from " + std::to_string(compressed.size()) + " compressed bytes");
  // The view keeps its kind, with or without a device context. From here on it has the new size,
  // even if a check below throws.
  Reallocate(width, height, HasDc());
  Sync();
  char spare[1];
  // A picture without pixels still hands the unpacker a valid pointer, and its data must then
  // unpack to exactly 0 bytes.
  char *dest = bytes > 0 ? reinterpret_cast<char *>(Bits) : spare;
  const TBufferUnpack unpacked = UnpackToBuffer(dest, static_cast<size_t>(bytes), compressed);
  if (unpacked.Overflow)
    throw EUnpackError("picture data expands to more than " + std::to_string(bytes) + " bytes");
  if (unpacked.Error != 0)
    throw EUnpackError("picture data does not unpack (bzip2 error " + std::to_string(unpacked.Error) + ")");
  if (int64_t(unpacked.Produced) != bytes)
    throw EUnpackError("picture data expands to " + std::to_string(unpacked.Produced) + " bytes instead of " +
                       std::to_string(bytes));
}

TXif::TStored TXif::ReadStored(TFile &stream) {
  TStored stored;
  int32_t start = stream.GetPosition();
  uint32_t length = static_cast<uint32_t>(stream.ReadInt());
  char tag[4];
  stream.ReadExact(tag, 4);
  // Both forms begin with a length; the next four bytes are either the HWL mark and one more byte,
  // or the plain form's width.
  if (std::memcmp(tag, "HWL", 3) == 0) {
    // ReadString takes the length itself, so the stream goes back to where the picture began.
    stream.Seek(start);
    stored.Hwl = true;
    stored.Data = stream.ReadString();
    return stored;
  }
  uint32_t width;
  std::memcpy(&width, tag, 4);
  uint32_t height = static_cast<uint32_t>(stream.ReadInt());
  stored.Width = CheckedCast<int32_t>(width, "picture width");
  stored.Height = CheckedCast<int32_t>(height, "picture height");
  int32_t c = CheckedCast<int32_t>(length, "compressed picture length");
  int32_t remaining = stream.Remaining();
  // Checked before the string is sized, so a false length allocates nothing. A negative remaining
  // count skips the test.
  if (remaining >= 0 && c > remaining)
    throw ERangeError("picture data of " + std::to_string(c) + " bytes runs past the end (" + std::to_string(remaining) +
                      " left)");
  stored.Data.assign(static_cast<size_t>(c), '\0');
  stream.ReadExact(stored.Data.data(), c);
  return stored;
}

uint64_t TXif::TStored::Pixels() const {
  // Negative sides count as 0 here, although LoadPlain refuses them. The product is formed in 64
  // bits.
  if (!Hwl) return uint64_t(std::max(0, Width)) * uint64_t(std::max(0, Height));
  THwlHeader header{};
  if (Data.size() < sizeof header) return 0;
  std::memcpy(&header, Data.data(), sizeof header);
  return uint64_t(header.Width) * header.Height;
}

void TXif::LoadStored(const TStored &stored) {
  if (stored.Hwl)
    LoadHwl(stored.Data);
  else
    LoadPlain(stored.Width, stored.Height, stored.Data);
}

void TXif::LoadImage(TFile &stream) { LoadStored(ReadStored(stream)); }

void TXif::LoadHwl(const std::string &data) {
  THwlHeader header{};
  if (data.size() >= sizeof header) {
    // The view's bound holds for both picture forms; checked before the
    // decoder spends working storage on a picture no view may hold.
    std::memcpy(&header, data.data(), sizeof header);
    if (int64_t(header.Width) * header.Height * 4 > MaxPictureBytes)
      throw ERangeError("picture of " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                        " pixels is too large");
  }
  if (CheckHwlData(data, header) == 3) {
    // Colour words are the view's pixels: decoded straight into its rows,
    // bottom row first in memory.
    Reallocate(header.Width, header.Height, false);
    if (!Bits) return;
    // Row(0) is the top row and lies last in memory, so the step to the next row is negative: -400
    // bytes at width 100.
    DecodeHwlRows(header, data, reinterpret_cast<uint8_t *>(Row(0)), -static_cast<ptrdiff_t>(header.Width) * 4);
    return;
  }
  std::vector<uint8_t> decoded;
  if (!DecodeHwl(decoded, header, data, true)) {
    // A depth the coding does not know has no pixels: an empty picture.
    Reallocate(0, 0, false);
    return;
  }
  const int32_t w = header.Width, h = header.Height;
  const bool grey = header.Depth == 8;
  const size_t need = size_t(w) * h * (grey ? 1 : 4);
  if (decoded.size() < need) throw ERangeError("HWL decoder gave too few pixels");
  // Reached only after decoding and the size check, so data refused on this path leaves the
  // earlier picture in place.
  Reallocate(w, h, false);
  if (!Bits) return; // no pixels at all: rows of no columns, or no rows
  for (int32_t y = 0; y < h; y++) {
    uint32_t *row = Row(y);
    if (grey) {
      // Grey levels become grey pixels.
      const uint8_t *from = decoded.data() + size_t(y) * w;
      // The product copies the level into the three low bytes: 0x80 becomes 0x808080, with the top
      // byte 0.
      for (int32_t x = 0; x < w; x++) row[x] = from[x] * 0x010101u;
    } else {
      std::memcpy(row, decoded.data() + size_t(y) * w * 4, size_t(w) * 4);
    }
  }
}
