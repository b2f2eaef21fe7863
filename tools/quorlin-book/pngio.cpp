// PNG through libpng's simplified interface, which handles every colour type,
// bit depth and interlacing for us.
#include "pngio.h"

#include "base/errors.h"
#include "base/outputfile.h"
#include "base/regularfile.h"

#include <cerrno>
#include <cstring>

#if QUORLIN_HAVE_PNG
#include <png.h>

#include <cstdio>

namespace {

// Reading uses libpng's classic interface: its simplified one misreads
// interlaced 16-bit files.
struct TPngSource {
  // Points into the caller's string without copying it, so that string must outlive the reading.
  const uint8_t *Data = nullptr;
  size_t Size = 0, Position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto *s = static_cast<TPngSource *>(png_get_io_ptr(png));
  // Position does not pass Size, so the subtraction cannot wrap, whereas Position + count could
  // with a huge count. png_error does not return, so the copy below runs only when enough bytes
  // are left.
  if (count > s->Size - s->Position) png_error(png, "PNG data ends early");
  std::memcpy(out, s->Data + s->Position, count);
  s->Position += count;
}

// The error pointer is the message string handed over when the struct was created. libpng does not
// allow this handler to return, so it jumps to the setjmp set last.
void OnError(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
// Warnings are dropped and the work goes on; without a handler libpng would print them to standard
// error.
void OnWarning(png_structp, png_const_charp) {}

struct TPngFile {
  FILE *File = nullptr;
  // Closes the file also when decoding throws. File is still null if opening it failed.
  ~TPngFile() {
    if (File) std::fclose(File);
  }
};

struct TPngRead {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  // libpng accepts null pointers here, so this also serves when creating either struct failed.
  ~TPngRead() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// Reads the signature and the chunks before the pixels. Everything with a
// destructor lives in the caller, so that libpng's long jump skips nothing.
// Returns false with the reason in message.
bool ReadHeader(TPngRead &r, FILE *file, TPngSource *memory, png_uint_32 &width, png_uint_32 &height, bool &grey,
                bool &alpha, std::string &message) {
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  if (!r.Png) {
    message = "out of memory";
    return false;
  }
  r.Info = png_create_info_struct(r.Png);
  if (!r.Info) {
    message = "out of memory";
    return false;
  }
  uint8_t signature[8] = {};
  if (file) {
    // A file shorter than eight bytes leaves a partial signature, which is cleared so that it is
    // reported as not being a PNG. Short memory input comes to the same result, as its signature
    // stays zero.
    if (std::fread(signature, 1, 8, file) != 8) std::memset(signature, 0, 8);
  } else if (memory->Size >= 8) {
    std::memcpy(signature, memory->Data, 8);
    // The signature is used up here, as fread has done for a file. This must agree with
    // png_set_sig_bytes below, which tells libpng to go on after these eight bytes.
    memory->Position = 8;
  }
  if (png_sig_cmp(signature, 0, 8) != 0) {
    message = "not a PNG file";
    return false;
  }
  // An error in any libpng call below comes back here with a nonzero value, after OnError has
  // stored the message. "Read Error" is libpng's own wording for a file that stops short.
  if (setjmp(png_jmpbuf(r.Png))) {
    if (message == "Read Error") message = "the file ends early";
    return false;
  }
  if (file)
    png_init_io(r.Png, file);
  else
    png_set_read_fn(r.Png, memory, ReadFromMemory);
  png_set_sig_bytes(r.Png, 8);
  png_read_info(r.Png, r.Info);
  width = png_get_image_width(r.Png, r.Info);
  height = png_get_image_height(r.Png, r.Info);
  if (width == 0 || height == 0) {
    message = "picture has no pixels";
    return false;
  }
  int type = png_get_color_type(r.Png, r.Info);
  // A palette type carries the colour bit, so a palette picture counts as colour even if its
  // entries are all grey.
  grey = (type & PNG_COLOR_MASK_COLOR) == 0;
  // Transparency may also come from a tRNS chunk, without an alpha channel in the colour type.
  alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.Png, r.Info, PNG_INFO_tRNS) != 0;
  return true;
}

// Decodes to 8-bit RGBA rows, as ReadHeader.
bool DecodeRgba(TPngRead &r, FILE *file, TPngSource *memory, std::vector<uint8_t> &rgba,
                std::vector<png_bytep> &rows, png_uint_32 &width, png_uint_32 &height, bool &grey, bool &alpha,
                std::string &message) {
  if (!ReadHeader(r, file, memory, width, height, grey, alpha, message)) return false;
  // Multiplied in 64 bits: 70000 x 70000 is 4900000000, which would wrap to 605032704 in 32 bits
  // and might pass the limit. The test stands before the buffers are sized, so a huge claimed size
  // allocates nothing.
  if (uint64_t{width} * height > uint64_t(PngMaxPixels)) {
    message = std::to_string(width) + " x " + std::to_string(height) + " pixels is more than " +
              std::to_string(PngMaxPixels);
    return false;
  }
  // The jump target set in ReadHeader ended when that function returned, so a new one is needed
  // before libpng is called again.
  if (setjmp(png_jmpbuf(r.Png))) {
    if (message == "Read Error") message = "the file ends early";
    return false;
  }
  // Together these steps bring the possible layouts to four bytes a pixel: palettes, low bit
  // depths and tRNS are expanded, 16 bits scaled to 8, and grey spread over three channels. They
  // must be requested before png_read_update_info, which applies them to the row size.
  png_set_expand(r.Png);
  png_set_scale_16(r.Png);
  png_set_gray_to_rgb(r.Png);
  // Only pictures without transparency need the fourth byte added; 0xFF makes it opaque.
  if (!alpha) png_set_filler(r.Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  // The rows below are spaced width * 4 bytes apart, so any other row size would make libpng write
  // outside its row.
  if (png_get_rowbytes(r.Png, r.Info) != size_t(width) * 4) {
    message = "unexpected pixel layout";
    return false;
  }
  rgba.resize(size_t(width) * height * 4);
  rows.resize(height);
  // These pointers go into rgba, which must not be resized from here on.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
  png_read_image(r.Png, rows.data());
  // Reads on to the end of the file, so damage after the pixels also fails the decoding.
  png_read_end(r.Png, nullptr);
  return true;
}

// Equal channels are returned as they are, so a grey picture comes through without rounding. Pure
// green (0, 255, 0) gives 0.59 * 255 = 150.45 and so 150.
uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  if (r == g && g == b) return r;
  double y = 0.3 * r + 0.59 * g + 0.11 * b;
  int v = RoundEven(y);
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Exactly one of file and memory is given; ReadHeader chooses by whether file is null. The reader,
// the buffers and the message are declared here because a long jump out of libpng would skip their
// destructors further down.
TPngImage Read(FILE *file, TPngSource *memory, const std::string &name, bool grey) {
  TPngRead reader;
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  png_uint_32 width = 0, height = 0;
  bool sourceGrey = false, alpha = false;
  std::string message;
  if (!DecodeRgba(reader, file, memory, rgba, rows, width, height, sourceGrey, alpha, message))
    throw EQuorlin("PNG " + name + ": " + (message.empty() ? "cannot be read" : message));
  TPngImage out;
  out.Width = CheckedCast<int32_t>(width, "PNG width");
  out.Height = CheckedCast<int32_t>(height, "PNG height");
  out.SourceIsGrey = sourceGrey;
  // Only one of Grey and Pixels is filled, as asked for. Alpha stays empty for an opaque source,
  // so callers can tell it by its size.
  size_t count = size_t(width) * height;
  if (grey)
    out.Grey.resize(count);
  else
    out.Pixels.resize(count);
  if (alpha) out.Alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Four bytes in the order red, green, blue, alpha. Pixels packs the first three as 0xRRGGBB,
    // so 255, 128, 0 becomes 0xFF8000; the alpha value goes to its own array and does not affect
    // the grey value.
    const uint8_t *p = &rgba[4 * i];
    if (grey)
      out.Grey[i] = Luma(p[0], p[1], p[2]);
    else
      out.Pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    if (alpha) out.Alpha[i] = p[3];
  }
  return out;
}

// Decodes no pixels, so the limit on their number does not apply: the header of a picture that
// Read would refuse can still be read.
TPngHeader Header(FILE *file, TPngSource *memory, const std::string &name) {
  TPngRead reader;
  png_uint_32 width = 0, height = 0;
  TPngHeader out;
  std::string message;
  if (!ReadHeader(reader, file, memory, width, height, out.Grey, out.Alpha, message))
    throw EQuorlin("PNG " + name + ": " + (message.empty() ? "cannot be read" : message));
  // libpng refuses sides beyond 2^31 - 1 itself.
  out.Width = CheckedCast<int32_t>(width, "PNG width");
  out.Height = CheckedCast<int32_t>(height, "PNG height");
  return out;
}

TPngImage ReadFile(const std::string &path, bool grey) {
  TPngFile f;
  f.File = OpenRegularFile(path, "rb");
  return Read(f.File, nullptr, path, grey);
}

// buffer holds the rows from the top down without padding, in the layout that format names; the
// stride of 0 passed below tells libpng so.
void Write(const std::string &path, const void *buffer, int32_t width, int32_t height, uint32_t format) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  TOutputFile out(path); // "-" is standard output; a file appears only whole
  if (!png_image_write_to_stdio(&image, out.Stream(), 0, buffer, 0, nullptr)) {
    // Copied into a string before png_image_free, and thrown before Commit, so a failed write does
    // not become the finished file.
    std::string message = image.message[0] ? image.message : "cannot be written";
    png_image_free(&image);
    throw EQuorlin("PNG " + path + ": " + message);
  }
  png_image_free(&image);
  out.Commit();
}

struct TPngWrite {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  // As with TPngRead, null pointers are accepted, so a half-created pair is released too.
  ~TPngWrite() { png_destroy_write_struct(&Png, &Info); }
};

// Everything with a destructor lives in the caller (see DecodeRgba).
bool EncodeRows(TPngWrite &w, FILE *file, const uint8_t *const *rows, int32_t width, int32_t height,
                std::string &message) {
  w.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
  if (!w.Png) {
    message = "out of memory";
    return false;
  }
  w.Info = png_create_info_struct(w.Png);
  if (!w.Info) {
    message = "out of memory";
    return false;
  }
  // One jump target covers all the calls below. OnError has already stored the reason in message.
  if (setjmp(png_jmpbuf(w.Png))) return false;
  png_init_io(w.Png, file);
  // Renders are previews: a fast level without row filters writes about as
  // small a file as the default settings (the tiled backgrounds repeat in
  // rows already) at a fraction of the time.
  png_set_compression_level(w.Png, 2);
  png_set_filter(w.Png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // The file gets plain 8-bit RGB, so nothing of the fourth byte in memory reaches it.
  png_set_IHDR(w.Png, w.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(w.Png, w.Info);
  // Pixels are blue, green, red, unused in memory: libpng swaps and drops.
  png_set_bgr(w.Png);
  png_set_filler(w.Png, 0, PNG_FILLER_AFTER);
  // The cast is there because libpng's parameter is not const; it converts a copy of each row, so
  // the caller's pixels stay unchanged.
  png_write_rows(w.Png, const_cast<png_bytepp>(rows), static_cast<png_uint_32>(height));
  png_write_end(w.Png, nullptr);
  return true;
}

} // namespace

void WritePngPixelRows(const std::string &path, const uint32_t *const *rows, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  TOutputFile out(path); // "-" is standard output; a file appears only whole
  FILE *file = out.Stream();
  std::vector<const uint8_t *> bytes(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; y++) bytes[static_cast<size_t>(y)] = reinterpret_cast<const uint8_t *>(rows[y]);
  // Declared after out and therefore destroyed before it, so libpng lets go of the stream while it
  // is still open.
  TPngWrite writer;
  std::string message;
  if (!EncodeRows(writer, file, bytes.data(), width, height, message))
    throw EQuorlin("PNG " + path + ": " + (message.empty() ? "cannot be written" : message));
  // Reached only when all rows were encoded; an exception before this leaves no finished file.
  out.Commit();
}

bool PngSupported() { return true; }

TPngImage ReadPng(const std::string &path) { return ReadFile(path, false); }
TPngImage ReadPngGrey(const std::string &path) { return ReadFile(path, true); }

TPngHeader ReadPngHeader(const std::string &path) {
  TPngFile f;
  f.File = OpenRegularFile(path, "rb");
  return Header(f.File, nullptr, path);
}

TPngHeader ReadPngHeaderFromMemory(const std::string &bytes) {
  // The bytes are borrowed for the length of this call. There is no path to name, so errors say
  // "data" instead.
  TPngSource source{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0};
  return Header(nullptr, &source, "data");
}

TPngImage ReadPngFromMemory(const std::string &bytes, bool grey) {
  TPngSource source{reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), 0};
  return Read(nullptr, &source, "data", grey);
}

void WritePngGrey(const std::string &path, const uint8_t *grey, int32_t width, int32_t height) {
  Write(path, grey, width, height, PNG_FORMAT_GRAY);
}

void WritePngRgb(const std::string &path, const uint32_t *pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  // The size is worked out in size_t, as width * height * 3 could overflow 32 bits.
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    // Shifting takes the channels out by value, so the result does not depend on the machine's
    // byte order. The top byte of each pixel is ignored.
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  Write(path, rgb.data(), width, height, PNG_FORMAT_RGB);
}

#else

namespace {
// Being marked noreturn, it lets the functions below that have a result end without a return
// statement.
[[noreturn]] void NoPng() { throw EQuorlin("PNG support is not in this build"); }
} // namespace

// Lets callers refuse early, as render does before it opens the book; the functions below throw if
// called all the same.
bool PngSupported() { return false; }
TPngImage ReadPng(const std::string &) { NoPng(); }
TPngImage ReadPngGrey(const std::string &) { NoPng(); }
TPngImage ReadPngFromMemory(const std::string &, bool) { NoPng(); }
TPngHeader ReadPngHeader(const std::string &) { NoPng(); }
TPngHeader ReadPngHeaderFromMemory(const std::string &) { NoPng(); }
void WritePngGrey(const std::string &, const uint8_t *, int32_t, int32_t) { NoPng(); }
void WritePngRgb(const std::string &, const uint32_t *, int32_t, int32_t) { NoPng(); }
void WritePngPixelRows(const std::string &, const uint32_t *const *, int32_t, int32_t) { NoPng(); }

#endif
