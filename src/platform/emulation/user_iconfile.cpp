// Reading .ico and .cur files (the program's icon and cursor resources):
// device-independent bitmaps of 1, 4, 8, 24 or 32 bits with an AND mask.
// Every offset and size is checked against the file; PNG-coded entries are
// passed over.
#include "platform/emulation/user_internal.h"

#include <cstring>

namespace qplat {

namespace {

// Turns the bytes of an .ico or .cur file into one ARGB picture. DecodeIconFile walks the
// directory, scores the entries by size and colour depth and hands the best one to DecodeEntry,
// which unpacks the bitmap and applies its mask. Both read through Reader, whose number readers do
// no checking of their own, so a Has call must cover a range before it is read.
struct Reader {
  const uint8_t *Data;
  size_t Size;
  // Compares by subtraction because at + n could wrap round for huge values.
  bool Has(size_t at, size_t n) const { return at <= Size && n <= Size - at; }
  uint32_t U8(size_t at) const { return Data[at]; }
  uint32_t U16(size_t at) const { return Data[at] | (Data[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | (U16(at + 2) << 16); }
};

bool Fail(std::string *error, const char *what) {
  if (error) *error = what;
  return false;
}

bool DecodeEntry(const Reader &r, size_t at, size_t size, IconImage &out, std::string *error) {
  if (!r.Has(at, size) || size < 40) return Fail(error, "image outside the file");
  // From here on offsets count from the start of the image, not of the file.
  Reader img{r.Data + at, size};
  if (img.U32(0) < 40) return Fail(error, "not a bitmap header");
  int32_t w = static_cast<int32_t>(img.U32(4));
  int32_t h2 = static_cast<int32_t>(img.U32(8));
  uint32_t bpp = img.U16(14);
  uint32_t compression = img.U32(16);
  uint32_t used = img.U32(32);
  // The stored height covers the colour rows and the mask rows together, so it is even: a 32 by 32
  // icon says 64.
  if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || (h2 & 1)) return Fail(error, "bad image size");
  if (compression != 0) return Fail(error, "compressed bitmaps are not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return Fail(error, "unsupported bit depth");
  int h = h2 / 2;
  size_t pos = img.U32(0);
  uint32_t colors = 0;
  if (bpp <= 8) {
    // Zero means a full palette, 16 entries at 4 bits.
    colors = used ? used : (1u << bpp);
    if (colors > (1u << bpp)) return Fail(error, "bad palette size");
  }
  size_t palette = pos;
  if (!img.Has(palette, colors * 4u)) return Fail(error, "palette outside the image");
  pos += colors * 4u;
  // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, which take 12 bytes, and their
  // mask row takes 4.
  size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  size_t xorAt = pos, andAt = pos + xorStride * h;
  if (!img.Has(xorAt, xorStride * h)) return Fail(error, "pixels outside the image");
  // A missing or cut-off mask is no error; the picture is then left unmasked.
  bool haveMask = img.Has(andAt, andStride * h);

  out.Width = w;
  out.Height = h;
  out.Argb.assign(static_cast<size_t>(w) * h, 0);
  bool anyAlpha = false;
  for (int y = 0; y < h; y++) {
    // Rows are stored bottom first, while Argb runs from the top.
    size_t row = xorAt + xorStride * (h - 1 - y);
    for (int x = 0; x < w; x++) {
      uint32_t argb = 0;
      if (bpp == 32) {
        argb = img.U32(row + x * 4u);
        if (argb >> 24) anyAlpha = true;
      } else if (bpp == 24) {
        size_t p = row + x * 3u;
        argb = img.U8(p) | (img.U8(p + 1) << 8) | (img.U8(p + 2) << 16) | 0xFF000000u;
      } else {
        uint32_t index;
        if (bpp == 8) index = img.U8(row + x);
        else if (bpp == 4) index = (img.U8(row + x / 2) >> ((x & 1) ? 0 : 4)) & 15;
        else index = (img.U8(row + x / 8) >> (7 - (x & 7))) & 1;
        if (index >= colors) return Fail(error, "colour index outside the palette");
        size_t c = palette + index * 4u;
        argb = img.U8(c) | (img.U8(c + 1) << 8) | (img.U8(c + 2) << 16) | 0xFF000000u;
      }
      out.Argb[static_cast<size_t>(y) * w + x] = argb;
    }
  }
  // Real alpha values already carry the transparency, so the mask is ignored. If every alpha is
  // zero the channel is taken as unused: the pixels become opaque and the mask decides.
  if (bpp == 32 && anyAlpha) return true;
  if (bpp == 32)
    for (uint32_t &p : out.Argb) p |= 0xFF000000u;
  if (haveMask)
    for (int y = 0; y < h; y++) {
      size_t row = andAt + andStride * (h - 1 - y);
      for (int x = 0; x < w; x++)
        if ((img.U8(row + x / 8) >> (7 - (x & 7))) & 1) out.Argb[static_cast<size_t>(y) * w + x] = 0;
    }
  return true;
}

} // namespace

bool DecodeIconFile(const uint8_t *data, size_t size, IconImage &out, std::string *error) {
  Reader r{data, size};
  if (!data || !r.Has(0, 6)) return Fail(error, "too short for an icon file");
  uint32_t type = r.U16(2), count = r.U16(4);
  if (r.U16(0) != 0 || (type != 1 && type != 2) || count == 0) return Fail(error, "not an icon or cursor file");
  if (!r.Has(6, count * 16u)) return Fail(error, "directory outside the file");
  int best = -1;
  uint64_t bestScore = 0;
  for (uint32_t i = 0; i < count; i++) {
    size_t e = 6 + i * 16u;
    // A size byte of 0 stands for 256.
    uint32_t w = r.U8(e) ? r.U8(e) : 256, h = r.U8(e + 1) ? r.U8(e + 1) : 256;
    uint32_t bytes = r.U32(e + 8), offset = r.U32(e + 12);
    if (!r.Has(offset, bytes) || bytes < 8) continue;
    if (std::memcmp(data + offset, "\x89PNG", 4) == 0) continue;
    // Area counts first, then bit depth: 32 by 32 at 32 bits scores 262176, at 8 bits 262152. In a
    // cursor the same field holds the hot spot's y, so it is left out. On a tie the earlier entry
    // stays.
    uint64_t score = (static_cast<uint64_t>(w) * h) << 8 | (type == 1 ? r.U16(e + 6) : 0);
    if (best < 0 || score > bestScore) best = static_cast<int>(i), bestScore = score;
  }
  if (best < 0) return Fail(error, "no usable image in the file");
  size_t e = 6 + best * 16u;
  // Decoded into a local, so a failure leaves the caller's image untouched.
  IconImage img;
  if (!DecodeEntry(r, r.U32(e + 12), r.U32(e + 8), img, error)) return false;
  if (type == 2) {
    img.HotX = static_cast<int>(r.U16(e + 4));
    img.HotY = static_cast<int>(r.U16(e + 6));
    // A hot spot outside the picture falls back to 0 on that axis.
    if (img.HotX >= img.Width) img.HotX = 0;
    if (img.HotY >= img.Height) img.HotY = 0;
  }
  out = std::move(img);
  return true;
}

} // namespace qplat
