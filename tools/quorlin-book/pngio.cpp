// PNG through libpng's simplified interface, which handles every colour type,
// bit depth and interlacing for us.
#include "pngio.h"

#include "bookdata/errors.h"

#include <cstring>

#if QUORLIN_HAVE_PNG
#include <png.h>

namespace {

class TPngReader {
public:
  TPngReader() {
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
  }
  ~TPngReader() { png_image_free(&Image); }
  TPngReader(const TPngReader &) = delete;
  TPngReader &operator=(const TPngReader &) = delete;
  png_image Image;
};

[[noreturn]] void Fail(const std::string &name, const png_image &image) {
  throw EQuorlin("PNG " + name + ": " + (image.message[0] ? image.message : "cannot be read"));
}

uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  if (r == g && g == b) return r;
  double y = 0.3 * r + 0.59 * g + 0.11 * b;
  int v = RoundEven(y);
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Header already read into reader.Image.
TPngImage Finish(TPngReader &reader, const std::string &name, bool grey) {
  png_image &image = reader.Image;
  if (image.width == 0 || image.height == 0) throw EQuorlin("PNG " + name + ": picture has no pixels");
  if (int64_t{image.width} * image.height > PngMaxPixels || image.width > INT32_MAX || image.height > INT32_MAX)
    throw ERangeError("PNG " + name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                      " pixels is more than " + std::to_string(PngMaxPixels));
  TPngImage out;
  out.Width = static_cast<int32_t>(image.width);
  out.Height = static_cast<int32_t>(image.height);
  out.SourceIsGrey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) Fail(name, image);

  size_t count = size_t(out.Width) * out.Height;
  if (grey)
    out.Grey.resize(count);
  else
    out.Pixels.resize(count);
  if (alpha) out.Alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *p = &rgba[4 * i];
    if (grey)
      out.Grey[i] = Luma(p[0], p[1], p[2]);
    else
      out.Pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    if (alpha) out.Alpha[i] = p[3];
  }
  return out;
}

TPngImage ReadFile(const std::string &path, bool grey) {
  TPngReader reader;
  if (!png_image_begin_read_from_file(&reader.Image, path.c_str())) Fail(path, reader.Image);
  return Finish(reader, path, grey);
}

void Write(const std::string &path, const void *buffer, int32_t width, int32_t height, uint32_t format) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  if (!png_image_write_to_file(&image, path.c_str(), 0, buffer, 0, nullptr)) {
    std::string message = image.message[0] ? image.message : "cannot be written";
    png_image_free(&image);
    throw EQuorlin("PNG " + path + ": " + message);
  }
  png_image_free(&image);
}

} // namespace

bool PngSupported() { return true; }

TPngImage ReadPng(const std::string &path) { return ReadFile(path, false); }
TPngImage ReadPngGrey(const std::string &path) { return ReadFile(path, true); }

TPngImage ReadPngFromMemory(const std::string &bytes, bool grey) {
  TPngReader reader;
  if (!png_image_begin_read_from_memory(&reader.Image, bytes.data(), bytes.size())) Fail("data", reader.Image);
  return Finish(reader, "data", grey);
}

void WritePngGrey(const std::string &path, const uint8_t *grey, int32_t width, int32_t height) {
  Write(path, grey, width, height, PNG_FORMAT_GRAY);
}

void WritePngRgb(const std::string &path, const uint32_t *pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  Write(path, rgb.data(), width, height, PNG_FORMAT_RGB);
}

#else

namespace {
[[noreturn]] void NoPng() { throw EQuorlin("PNG support is not in this build"); }
} // namespace

bool PngSupported() { return false; }
TPngImage ReadPng(const std::string &) { NoPng(); }
TPngImage ReadPngGrey(const std::string &) { NoPng(); }
TPngImage ReadPngFromMemory(const std::string &, bool) { NoPng(); }
void WritePngGrey(const std::string &, const uint8_t *, int32_t, int32_t) { NoPng(); }
void WritePngRgb(const std::string &, const uint32_t *, int32_t, int32_t) { NoPng(); }

#endif
