/*
 * Turns the bytes of a PNG, JPEG or GIF picture into a PNG that fits a given box. ConvertPicture
 * picks the decoder by the leading bytes; each decoder yields a TRgba, which Shrink reduces if
 * needed and EncodePng writes. The decoders check the claimed size before they allocate pixels for
 * it. Any step may give up by throwing TRefusal, which ConvertPicture catches and hands back as
 * text, so a bad picture becomes a reason and not an exception.
 */
#include "authoring/sources/epub_pictures.h"

#include "authoring/pictures/jpeg_error.h"
#include "authoring/pictures/pngio.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Px holds Width * Height * 4 bytes, with pixel (x, y) at (y * Width + x) * 4. The fourth byte is
// there even when HasAlpha is false; the flag decides whether EncodePng writes it.
struct TRgba {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Px; // RGBA, top row first
  bool HasAlpha = false;
};

// Why continues a sentence whose subject is the picture, as in "has no pixels". The type does not
// derive from std::exception, so handlers for that do not catch it.
struct TRefusal {
  std::string Why;
};

void CheckSize(int64_t w, int64_t h) {
  // The parameters are 64 bits wide so that unsigned 32-bit sizes from a header arrive unchanged
  // and not as negative numbers.
  if (w <= 0 || h <= 0) throw TRefusal{"has no pixels"};
  // Each side first: two 32-bit sides multiplied could overflow.
  if (w > 30000 || h > 30000 || w * h > EpubMaxPicturePixels)
    throw TRefusal{"is enormous (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)"};
}

TRgba DecodePng(const std::string &bytes) {
  // The size from the header first, so nothing is allocated for a giant.
  if (bytes.size() < 24) throw TRefusal{"is not a complete PNG file"};
  // Reads a big-endian number: the bytes 00 00 01 2C give 256 + 44 = 300. The cast to uint8_t
  // comes first because char may be signed, and a byte such as FF would otherwise turn into -1.
  auto be32 = [&](size_t at) {
    return (int64_t(uint8_t(bytes[at])) << 24) | (int64_t(uint8_t(bytes[at + 1])) << 16) |
           (int64_t(uint8_t(bytes[at + 2])) << 8) | int64_t(uint8_t(bytes[at + 3]));
  };
  // A PNG starts with 8 signature bytes, then the IHDR chunk's length and name, 4 bytes each. The
  // width therefore stands at 16 and the height at 20, which is why 24 bytes are required above.
  CheckSize(be32(16), be32(20));
  TPngImage png;
  try {
    png = ReadPngFromMemory(bytes, false);
  } catch (const std::exception &e) {
    throw TRefusal{std::string("cannot be read (") + e.what() + ")"};
  }
  TRgba out;
  out.Width = png.Width;
  out.Height = png.Height;
  out.HasAlpha = !png.Alpha.empty();
  out.Px.resize(size_t(out.Width) * out.Height * 4);
  // Each pixel is packed as 0xRRGGBB: 0x336699 becomes 51, 102, 153. Without an alpha list every
  // pixel is opaque.
  for (size_t i = 0; i < png.Pixels.size(); ++i) {
    out.Px[4 * i] = uint8_t(png.Pixels[i] >> 16);
    out.Px[4 * i + 1] = uint8_t(png.Pixels[i] >> 8);
    out.Px[4 * i + 2] = uint8_t(png.Pixels[i]);
    out.Px[4 * i + 3] = png.Alpha.empty() ? 255 : png.Alpha[i];
  }
  return out;
}

// Frees the decoder on every way out, exceptions included. Info starts uninitialised, so Made must
// stay false until libjpeg has set it up; destroying it earlier would work on garbage.
struct TJpegDecompress {
  jpeg_decompress_struct Info;
  bool Made = false;
  ~TJpegDecompress() {
    if (Made) jpeg_destroy_decompress(&Info);
  }
};

// Everything with a destructor lives in the caller, so the long jump skips
// nothing; returns an empty message on success.
std::string JpegRun(TJpegDecompress &d, TJpegError &err, const std::string &bytes, TRgba &out,
                    std::vector<uint8_t> &row, bool &tooBig, int64_t &w, int64_t &h) {
  // The error handler and the jump target must both be in place before the first libjpeg call,
  // since creating the decoder can already fail.
  UseJpegError(d.Info, err);
  if (setjmp(err.Jump)) return err.Message[0] ? err.Message : "damaged JPEG data";
  jpeg_create_decompress(&d.Info);
  d.Made = true;
  jpeg_mem_src(&d.Info, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  jpeg_read_header(&d.Info, TRUE);
  // The size is handed to the caller before the test, because DecodeJpeg passes it to CheckSize
  // for the actual refusal. The two tests must agree: if this one were stricter, CheckSize would
  // let the picture through and DecodeJpeg would return an empty one.
  w = d.Info.image_width;
  h = d.Info.image_height;
  if (w <= 0 || h <= 0 || w > 30000 || h > 30000 || w * h > EpubMaxPicturePixels) {
    tooBig = true;
    return "";
  }
  // Must stand between reading the header, which sets the defaults, and starting the
  // decompression. Grey pictures then also arrive as three bytes per pixel, as the row buffer and
  // the copy below expect.
  d.Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d.Info);
  out.Width = static_cast<int32_t>(d.Info.output_width);
  out.Height = static_cast<int32_t>(d.Info.output_height);
  // Filling with 255 makes every pixel opaque, as the copy below writes only the three colour
  // bytes.
  out.Px.assign(size_t(out.Width) * out.Height * 4, 255);
  row.resize(size_t(out.Width) * 3);
  while (d.Info.output_scanline < d.Info.output_height) {
    JSAMPROW r = row.data();
    // Taken before the read, which moves output_scanline on to the next row.
    size_t y = d.Info.output_scanline;
    jpeg_read_scanlines(&d.Info, &r, 1);
    for (int32_t x = 0; x < out.Width; ++x)
      std::memcpy(&out.Px[(y * out.Width + x) * 4], &row[size_t(x) * 3], 3);
  }
  jpeg_finish_decompress(&d.Info);
  return "";
}

TRgba DecodeJpeg(const std::string &bytes) {
  TJpegDecompress d;
  TJpegError err;
  TRgba out;
  std::vector<uint8_t> row;
  bool tooBig = false;
  int64_t w = 0, h = 0;
  std::string why = JpegRun(d, err, bytes, out, row, tooBig, w, h);
  if (tooBig) CheckSize(w, h);
  if (!why.empty()) throw TRefusal{"cannot be read (" + why + ")"};
  return out;
}

struct TGifSource {
  const std::string *Bytes;
  size_t Pos = 0;
};

// Feeds giflib from memory. Near the end it returns fewer bytes than asked, say 10 of 255, which
// giflib takes as a read error. Pos never passes the size, so the subtraction cannot wrap.
int GifRead(GifFileType *gif, GifByteType *buf, int len) {
  auto *s = static_cast<TGifSource *>(gif->UserData);
  size_t n = std::min(static_cast<size_t>(std::max(len, 0)), s->Bytes->size() - s->Pos);
  std::memcpy(buf, s->Bytes->data() + s->Pos, n);
  s->Pos += n;
  return static_cast<int>(n);
}

struct TGifHandle {
  GifFileType *Gif = nullptr;
  ~TGifHandle() {
    int e;
    if (Gif) DGifCloseFile(Gif, &e);
  }
};

// giflib's text for an error, which it leaves null for codes it does not know.
std::string GifWhy(int code) {
  const char *text = GifErrorString(code);
  return text ? text : "damaged GIF data";
}

TRgba DecodeGif(const std::string &bytes) {
  // Declared before the handle, so it is destroyed after it: giflib keeps a pointer to it as long
  // as the file is open.
  TGifSource src{&bytes};
  int error = 0;
  TGifHandle h;
  h.Gif = DGifOpen(&src, GifRead, &error);
  if (!h.Gif) throw TRefusal{"cannot be read (" + GifWhy(error) + ")"};
  CheckSize(h.Gif->SWidth, h.Gif->SHeight);
  // Made at the moment of the throw, so that it reports the error giflib has just recorded.
  const auto damaged = [&] { return TRefusal{"cannot be read (" + GifWhy(h.Gif->Error) + ")"}; };
  // Only the first frame is read, record by record: the library's whole-file
  // reading would take every frame's memory, each of a size the frame itself
  // claims, before any is checked.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(h.Gif, &type) != GIF_OK) throw damaged();
    if (type == TERMINATE_RECORD_TYPE) throw TRefusal{"cannot be read (it has no picture)"};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(h.Gif, &code, &block) != GIF_OK) throw damaged();
      // The first byte of a block is its length and the data follow it. The result is -1 when the
      // frame has no transparent colour, the same value as the starting one.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // All blocks of an extension must be consumed, whether used or not, before the next record
      // can be read.
      while (block)
        if (DGifGetExtensionNext(h.Gif, &block) != GIF_OK) throw damaged();
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(h.Gif) != GIF_OK) throw damaged();
    break;
  }
  const GifImageDesc &d = h.Gif->Image;
  // A frame may claim more than the canvas; what lies outside is not drawn,
  // but its rows are still read, so its size is held to the same limits.
  if (d.Width <= 0 || d.Height <= 0) throw TRefusal{"cannot be read (a frame has no pixels)"};
  CheckSize(d.Width, d.Height);
  // The frame's own colour table goes before the one shared by the file.
  const ColorMapObject *map = d.ColorMap ? d.ColorMap : h.Gif->SColorMap;
  if (!map) throw TRefusal{"cannot be read (no colour table)"};
  TRgba out;
  out.Width = h.Gif->SWidth;
  out.Height = h.Gif->SHeight;
  // The canvas starts fully transparent, so whatever the frame does not cover stays so.
  out.Px.assign(size_t(out.Width) * out.Height * 4, 0);
  out.HasAlpha = true;
  std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
  // Interlaced frames store rows in four passes.
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  // With 10 rows the passes deliver rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
  const int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (int y = d.Interlace ? start[pass] : 0; y < d.Height; y += d.Interlace ? step[pass] : 1) {
      if (DGifGetLine(h.Gif, line.data(), d.Width) != GIF_OK) throw damaged();
      // The row is clipped only after it has been read, because the compressed data is one stream
      // and a skipped row would shift all that follow.
      const int cy = d.Top + y;
      if (cy < 0 || cy >= out.Height) continue;
      for (int x = 0; x < d.Width; ++x) {
        const int cx = d.Left + x;
        if (cx < 0 || cx >= out.Width) continue;
        const int idx = line[static_cast<size_t>(x)];
        // Leaves the canvas transparent here; the test against ColorCount also keeps the lookup
        // inside the table.
        if (idx == transparent || idx >= map->ColorCount) continue;
        uint8_t *p = &out.Px[(size_t(cy) * out.Width + cx) * 4];
        p[0] = map->Colors[idx].Red;
        p[1] = map->Colors[idx].Green;
        p[2] = map->Colors[idx].Blue;
        p[3] = 255;
      }
    }
  // Alpha can be dropped only if the frame fills the whole canvas and names no transparent colour.
  const bool covered = d.Left == 0 && d.Top == 0 && d.Width == out.Width && d.Height == out.Height;
  if (covered && transparent < 0) out.HasAlpha = false;
  return out;
}

// Area averaging: every source pixel adds to the target pixels it covers,
// weighted by how much; colours are weighted by their opacity.
TRgba Shrink(const TRgba &in, int32_t w, int32_t h) {
  TRgba out;
  out.Width = w;
  out.Height = h;
  out.HasAlpha = in.HasAlpha;
  out.Px.resize(size_t(w) * h * 4);
  // Source pixels per target pixel. From 5 columns to 2 this is 2.5: the first target takes
  // columns 0 and 1 whole and half of 2, the second the other half and columns 3 and 4. Both
  // target sides must be at least 1.
  const double sx = double(in.Width) / w, sy = double(in.Height) / h;
  std::vector<double> acc(size_t(w) * 4);
  for (int32_t ty = 0; ty < h; ++ty) {
    std::fill(acc.begin(), acc.end(), 0.0);
    double y0 = ty * sy, y1 = (ty + 1) * sy;
    // Runs over every row the target touches, partly covered ones included. The limit to in.Height
    // matters when rounding puts y1 just above the last row.
    for (int32_t y = int32_t(y0); y < std::min<int32_t>(in.Height, int32_t(std::ceil(y1))); ++y) {
      double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
      if (wy <= 0) continue;
      for (int32_t tx = 0; tx < w; ++tx) {
        double x0 = tx * sx, x1 = (tx + 1) * sx;
        for (int32_t x = int32_t(x0); x < std::min<int32_t>(in.Width, int32_t(std::ceil(x1))); ++x) {
          double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
          if (wx <= 0) continue;
          const uint8_t *p = &in.Px[(size_t(y) * in.Width + x) * 4];
          // Opacity times covered area. Without the opacity, the unseen colour of transparent
          // pixels would bleed into their neighbours.
          double a = p[3] / 255.0 * wx * wy;
          acc[tx * 4] += p[0] * a;
          acc[tx * 4 + 1] += p[1] * a;
          acc[tx * 4 + 2] += p[2] * a;
          acc[tx * 4 + 3] += a;
        }
      }
    }
    const double area = sx * sy;
    for (int32_t tx = 0; tx < w; ++tx) {
      uint8_t *q = &out.Px[(size_t(ty) * w + tx) * 4];
      double a = acc[tx * 4 + 3];
      // Dividing by the summed weight gives the colour back. An opaque red and a fully transparent
      // pixel merged into one give 255 / 1 = 255 for red and, below, an alpha of 1 / 2 * 255,
      // rounded to 128. A weight of zero has no colour and must not be divided by.
      for (int c = 0; c < 3; ++c) q[c] = a > 0 ? uint8_t(std::clamp(acc[tx * 4 + c] / a + 0.5, 0.0, 255.0)) : 0;
      q[3] = uint8_t(std::clamp(a / area * 255.0 + 0.5, 0.0, 255.0));
    }
  }
  return out;
}

std::string EncodePng(const TRgba &pic) {
  png_image image;
  // libpng expects the structure to be zeroed before the version and the format are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pic.Width);
  image.height = static_cast<png_uint_32>(pic.Height);
  std::vector<uint8_t> rgb;
  const void *data = pic.Px.data();
  if (pic.HasAlpha) {
    image.format = PNG_FORMAT_RGBA;
  } else {
    image.format = PNG_FORMAT_RGB;
    // Packs the pixels to three bytes each. The buffer is declared outside this branch because
    // data points into it during both writes.
    rgb.resize(size_t(pic.Width) * pic.Height * 3);
    for (size_t i = 0; i < size_t(pic.Width) * pic.Height; ++i) std::memcpy(&rgb[i * 3], &pic.Px[i * 4], 3);
    data = rgb.data();
  }
  // The first call has no memory to write to and only works out the size; the second one writes.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, data, 0, nullptr))
    throw TRefusal{std::string("cannot be stored (") + image.message + ")"};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, data, 0, nullptr))
    throw TRefusal{std::string("cannot be stored (") + image.message + ")"};
  out.resize(size);
  png_image_free(&image);
  return out;
}

bool StartsWith(const std::string &s, const char *magic, size_t n) { return s.size() >= n && std::memcmp(s.data(), magic, n) == 0; }

// Looks beyond the very start, as an XML declaration or a comment may precede the tag. The answer
// only decides which refusal is given.
bool LooksLikeSvg(const std::string &bytes) {
  std::string head = bytes.substr(0, 1024);
  return head.find("<svg") != std::string::npos;
}

} // namespace

// The format is judged by content alone, with no file name or media type involved. After a refusal
// Png is empty, but Width, Height and Scaled may already be set if it was EncodePng that gave up.
TConvertedPicture ConvertPicture(const std::string &bytes, int32_t maxWidth, int32_t maxHeight) {
  TConvertedPicture result;
  try {
    TRgba pic;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) pic = DecodePng(bytes);
    else if (StartsWith(bytes, "\xFF\xD8\xFF", 3)) pic = DecodeJpeg(bytes);
    else if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) pic = DecodeGif(bytes);
    else if (LooksLikeSvg(bytes)) throw TRefusal{"is an SVG drawing, which a book page cannot show"};
    else throw TRefusal{"is not a PNG, JPEG or GIF picture"};
    // Limits of zero or less count as 1, which keeps the factor below positive.
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    if (pic.Width > maxWidth || pic.Height > maxHeight) {
      // One factor for both sides keeps the proportions: 1000 x 400 in a box of 500 x 500 gives
      // min(0.5, 1.25) = 0.5, so 500 x 200. Smaller pictures are never enlarged.
      double f = std::min(double(maxWidth) / pic.Width, double(maxHeight) / pic.Height);
      // A thin strip must not vanish: 4000 x 2 in 400 x 400 has the factor 0.1, and its height of
      // 0.2 would be cut to 0 without the lower bound of 1.
      int32_t w = std::max(1, int32_t(pic.Width * f)), h = std::max(1, int32_t(pic.Height * f));
      pic = Shrink(pic, std::min(w, maxWidth), std::min(h, maxHeight));
      result.Scaled = true;
    }
    result.Width = pic.Width;
    result.Height = pic.Height;
    result.Png = EncodePng(pic);
  } catch (const TRefusal &r) {
    result.Refused = r.Why;
    result.Png.clear();
  }
  return result;
}
