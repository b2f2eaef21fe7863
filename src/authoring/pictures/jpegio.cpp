// JPEG through libjpeg's decompressor; its errors end in a long jump back to
// a point where nothing with a destructor is in flight.
#include "authoring/pictures/jpegio.h"

#include "base/errors.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

bool LooksLikeJpeg(const std::string &head) {
  return head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
         static_cast<unsigned char>(head[1]) == 0xD8 && static_cast<unsigned char>(head[2]) == 0xFF;
}

#if QUORLIN_HAVE_JPEG
#include "authoring/pictures/jpeg_error.h"

namespace {

struct TJpegRead {
  jpeg_decompress_struct Info{};
  TJpegError Error{};
  bool Created = false;
  ~TJpegRead() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

uint32_t Read(const unsigned char *p, size_t n, bool big) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[big ? i : n - 1 - i]) << (8 * (n - 1 - i));
  return v;
}

// The orientation a camera records in the picture's Exif data (1 upright
// ... 8), or 1 when there is none.
int ExifOrientation(j_decompress_ptr info) {
  for (jpeg_saved_marker_ptr m = info->marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const unsigned char *t = m->data + 6;
    const size_t size = m->data_length - 6;
    bool big = t[0] == 'M' && t[1] == 'M';
    if (!big && !(t[0] == 'I' && t[1] == 'I')) return 1;
    uint32_t ifd = Read(t + 4, 4, big);
    if (ifd > size - 2) return 1;
    uint32_t count = Read(t + ifd, 2, big);
    for (uint32_t k = 0; k < count; ++k) {
      size_t at = ifd + 2 + static_cast<size_t>(k) * 12;
      if (at + 12 > size) return 1;
      if (Read(t + at, 2, big) == 0x0112 && Read(t + at + 2, 2, big) == 3) {
        uint32_t o = Read(t + at + 8, 2, big);
        return o >= 1 && o <= 8 ? static_cast<int>(o) : 1;
      }
    }
  }
  return 1;
}

// Turns the pixels so that the picture stands as it was taken.
void Orient(TJpegImage &img, int orientation) {
  if (orientation == 1) return;
  const int32_t w = img.Width, h = img.Height;
  const bool swap = orientation >= 5;
  const int32_t nw = swap ? h : w;
  std::vector<uint32_t> out(img.Pixels.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t dx = x, dy = y;
      switch (orientation) {
      case 2: dx = w - 1 - x; break;
      case 3: dx = w - 1 - x, dy = h - 1 - y; break;
      case 4: dy = h - 1 - y; break;
      case 5: dx = y, dy = x; break;
      case 6: dx = h - 1 - y, dy = x; break;
      case 7: dx = h - 1 - y, dy = w - 1 - x; break;
      case 8: dx = y, dy = w - 1 - x; break;
      default: break;
      }
      out[static_cast<size_t>(dy) * nw + dx] = img.Pixels[static_cast<size_t>(y) * w + x];
    }
  img.Pixels.swap(out);
  if (swap) std::swap(img.Width, img.Height);
}

// Reads the header (and with pixels, the picture). Returns false with the
// library's message. The rows buffer is the caller's, so the long jump skips
// no destructor.
bool Decode(TJpegRead &r, const std::string &bytes, bool pixels, int64_t maxPixels, std::vector<uint8_t> &row,
            TJpegImage &out, std::string &message) {
  UseJpegError(r.Info, r.Error);
  if (setjmp(r.Error.Jump)) {
    message = r.Error.Message;
    return false;
  }
  jpeg_create_decompress(&r.Info);
  r.Created = true;
  jpeg_mem_src(&r.Info, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&r.Info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&r.Info, TRUE);
  // Read now: the saved markers go with the picture's memory at the end.
  out.Orientation = ExifOrientation(&r.Info);
  out.Width = static_cast<int32_t>(r.Info.image_width);
  out.Height = static_cast<int32_t>(r.Info.image_height);
  if (!pixels) return true;
  if (out.Width <= 0 || out.Height <= 0) {
    message = "picture has no pixels";
    return false;
  }
  if (int64_t{out.Width} * out.Height > maxPixels) {
    message = std::to_string(out.Width) + " x " + std::to_string(out.Height) + " pixels is more than " +
              std::to_string(maxPixels);
    return false;
  }
  const bool cmyk = r.Info.jpeg_color_space == JCS_CMYK || r.Info.jpeg_color_space == JCS_YCCK;
  r.Info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&r.Info);
  const int channels = r.Info.output_components;
  if ((cmyk && channels != 4) || (!cmyk && channels != 3)) {
    message = "unexpected pixel layout";
    return false;
  }
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = cmyk && r.Info.saw_Adobe_marker;
  row.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(channels));
  out.Pixels.resize(static_cast<size_t>(out.Width) * static_cast<size_t>(out.Height));
  while (r.Info.output_scanline < r.Info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    size_t y = r.Info.output_scanline;
    jpeg_read_scanlines(&r.Info, rows, 1);
    uint32_t *dst = out.Pixels.data() + y * static_cast<size_t>(out.Width);
    for (int32_t x = 0; x < out.Width; ++x) {
      const uint8_t *p = row.data() + static_cast<size_t>(x) * static_cast<size_t>(channels);
      uint32_t red, green, blue;
      if (cmyk) {
        uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        // Without the printer's profile: each ink darkens its colour.
        red = (c * k + 127) / 255, green = (m * k + 127) / 255, blue = (yy * k + 127) / 255;
      } else {
        red = p[0], green = p[1], blue = p[2];
      }
      dst[x] = (red << 16) | (green << 8) | blue;
    }
  }
  jpeg_finish_decompress(&r.Info);
  return true;
}

} // namespace

TJpegImage ReadJpegFromMemory(const std::string &bytes, int64_t maxPixels) {
  TJpegRead r;
  std::vector<uint8_t> row;
  TJpegImage out;
  std::string message;
  if (!Decode(r, bytes, true, maxPixels, row, out, message)) throw EQuorlin("JPEG: " + message);
  Orient(out, out.Orientation);
  return out;
}

#else

[[noreturn]] static void NoJpeg() { throw EQuorlin("JPEG pictures are not supported in this build of the tool"); }
TJpegImage ReadJpegFromMemory(const std::string &, int64_t) { NoJpeg(); }

#endif
