// PNG through libpng's simplified interface, which handles every colour type,
// bit depth and interlacing for us.
#include "authoring/pictures/pngio.h"

#include "base/errors.h"
#include "base/outputfile.h"
#include "base/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if QUORLIN_HAVE_PNG
#include "base/parallel.h"

#include <png.h>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Reading uses libpng's classic interface: its simplified one misreads
// interlaced 16-bit files.
struct TPngSource {
  const uint8_t *Data = nullptr;
  size_t Size = 0, Position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto *s = static_cast<TPngSource *>(png_get_io_ptr(png));
  if (count > s->Size - s->Position) png_error(png, "PNG data ends early");
  std::memcpy(out, s->Data + s->Position, count);
  s->Position += count;
}

void OnError(png_structp png, png_const_charp message) {
  *static_cast<std::string *>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

struct TPngFile {
  FILE *File = nullptr;
  ~TPngFile() {
    if (File) std::fclose(File);
  }
};

struct TPngRead {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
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
  // No chunk can hold more bytes than the input has; without a bound libpng
  // allocates whatever length a chunk header claims (a 250-byte file asked
  // for 1.9 GB) before it finds the data missing.
  size_t inputSize = memory ? memory->Size : 0;
  if (file) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0) inputSize = static_cast<size_t>(st.st_size);
  }
  png_set_chunk_malloc_max(r.Png, std::max<size_t>(inputSize, 64 * 1024));
  // libpng reads text, profiles, palettes of suggestions and the like whole,
  // at the length their header claims, whatever the bound above says; none of
  // them changes the pixels, so they are skipped unread.
  static const png_byte unused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0pCAL\0sCAL\0eXIf\0hIST";
  png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, unused, 9);
  uint8_t signature[8] = {};
  if (file) {
    if (std::fread(signature, 1, 8, file) != 8) std::memset(signature, 0, 8);
  } else if (memory->Size >= 8) {
    std::memcpy(signature, memory->Data, 8);
    memory->Position = 8;
  }
  if (png_sig_cmp(signature, 0, 8) != 0) {
    message = "not a PNG file";
    return false;
  }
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
  grey = (type & PNG_COLOR_MASK_COLOR) == 0;
  alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(r.Png, r.Info, PNG_INFO_tRNS) != 0;
  return true;
}

// Decodes to 8-bit RGBA rows, as ReadHeader.
bool DecodeRgba(TPngRead &r, FILE *file, TPngSource *memory, std::vector<uint8_t> &rgba,
                std::vector<png_bytep> &rows, png_uint_32 &width, png_uint_32 &height, bool &grey, bool &alpha,
                std::string &message) {
  if (!ReadHeader(r, file, memory, width, height, grey, alpha, message)) return false;
  if (uint64_t{width} * height > uint64_t(PngMaxPixels)) {
    message = std::to_string(width) + " x " + std::to_string(height) + " pixels is more than " +
              std::to_string(PngMaxPixels);
    return false;
  }
  if (setjmp(png_jmpbuf(r.Png))) {
    if (message == "Read Error") message = "the file ends early";
    return false;
  }
  png_set_expand(r.Png);
  png_set_scale_16(r.Png);
  png_set_gray_to_rgb(r.Png);
  if (!alpha) png_set_filler(r.Png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  if (png_get_rowbytes(r.Png, r.Info) != size_t(width) * 4) {
    message = "unexpected pixel layout";
    return false;
  }
  rgba.resize(size_t(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + size_t(y) * width * 4;
  png_read_image(r.Png, rows.data());
  png_read_end(r.Png, nullptr);
  return true;
}

uint8_t Luma(uint8_t r, uint8_t g, uint8_t b) {
  if (r == g && g == b) return r;
  double y = 0.3 * r + 0.59 * g + 0.11 * b;
  int v = RoundEven(y);
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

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
  size_t count = size_t(width) * height;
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
    std::string message = image.message[0] ? image.message : "cannot be written";
    png_image_free(&image);
    throw EQuorlin("PNG " + path + ": " + message);
  }
  png_image_free(&image);
  out.Commit();
}

// Renders are written by a PNG encoder of our own: the rows are filtered and
// compressed in parts of a fixed number of rows, side by side on the cores,
// and the parts' deflate data joined into one stream (each part but the last
// ends on a byte boundary without closing the stream). The parts depend only
// on the picture's width, so the file is the same on every machine.
constexpr int RenderPngLevel = 3;
constexpr size_t RenderPngPartBytes = 256 * 1024;

void PutBe32(std::string &out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

void PutChunk(std::string &out, const char *type, const std::string &data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef *>(out.data() + start), static_cast<uInt>(out.size() - start));
  PutBe32(out, static_cast<uint32_t>(crc));
}

// One row of 0x00RRGGBB words as R, G, B bytes.
void RgbRow(const uint32_t *row, int32_t width, uint8_t *rgb) {
  for (int32_t x = 0; x < width; x++) {
    const uint32_t p = row[x];
    rgb[3 * x] = static_cast<uint8_t>(p >> 16);
    rgb[3 * x + 1] = static_cast<uint8_t>(p >> 8);
    rgb[3 * x + 2] = static_cast<uint8_t>(p);
  }
}

// The row filtered with none, sub, up and average (paeth costs more than
// it gains on pages); the one whose bytes, read as signed, add up to the
// least (libpng's rule) goes to out, after its type. Both rows have three
// zero bytes before their first pixel, the left neighbours of the first.
void FilterRow(const uint8_t *row, const uint8_t *prior, size_t n, uint8_t *scratch, std::string &out) {
  uint8_t *sub = scratch, *up = scratch + n, *average = scratch + 2 * n;
  uint64_t sums[4] = {0, 0, 0, 0};
  size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time; the sums of magnitudes by psadbw.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i total[4] = {zero, zero, zero, zero};
  auto magnitude = [&](__m128i v) {
    const __m128i negative = _mm_cmpgt_epi8(zero, v);
    return _mm_sad_epu8(_mm_sub_epi8(_mm_xor_si128(v, negative), negative), zero);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i - 3));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prior + i));
    // (a + b) >> 1: pavgb rounds up, so take back the half it added.
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    const __m128i s = _mm_sub_epi8(x, a), u = _mm_sub_epi8(x, b), v = _mm_sub_epi8(x, mean);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sub + i), s);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(up + i), u);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(average + i), v);
    total[0] = _mm_add_epi64(total[0], magnitude(x));
    total[1] = _mm_add_epi64(total[1], magnitude(s));
    total[2] = _mm_add_epi64(total[2], magnitude(u));
    total[3] = _mm_add_epi64(total[3], magnitude(v));
  }
  for (int k = 0; k < 4; k++) {
    uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(halves), total[k]);
    sums[k] = halves[0] + halves[1];
  }
#endif
  for (; i < n; i++) {
    const int x = row[i], a = row[int64_t(i) - 3], b = prior[i];
    const uint8_t s = static_cast<uint8_t>(x - a), u = static_cast<uint8_t>(x - b),
                  v = static_cast<uint8_t>(x - ((a + b) >> 1));
    sub[i] = s, up[i] = u, average[i] = v;
    sums[0] += static_cast<uint64_t>(std::abs(static_cast<int8_t>(x)));
    sums[1] += static_cast<uint64_t>(std::abs(static_cast<int8_t>(s)));
    sums[2] += static_cast<uint64_t>(std::abs(static_cast<int8_t>(u)));
    sums[3] += static_cast<uint64_t>(std::abs(static_cast<int8_t>(v)));
  }
  int best = 0;
  for (int k = 1; k < 4; k++)
    if (sums[k] < sums[best]) best = k;
  out.push_back(static_cast<char>(best));
  out.append(reinterpret_cast<const char *>(best == 0 ? row : scratch + size_t(best - 1) * n), n);
}

struct TPart {
  std::string Packed;
  uLong Adler = 0;
  uLong Length = 0;
  bool Failed = false;
};

// Rows first..end filtered and deflated; the last part closes the stream.
void PackPart(const uint32_t *const *rows, int32_t width, int32_t first, int32_t end, bool last, TPart &part) {
  const size_t n = size_t(width) * 3;
  // Two rows, each after three zero bytes; the row above the first is zeros.
  std::vector<uint8_t> rgb(2 * (n + 3)), scratch(3 * n);
  uint8_t *row = rgb.data() + 3, *prior = rgb.data() + n + 6;
  std::string raw;
  raw.reserve((n + 1) * size_t(end - first));
  if (first > 0) RgbRow(rows[first - 1], width, prior);
  for (int32_t y = first; y < end; y++) {
    RgbRow(rows[y], width, row);
    FilterRow(row, prior, n, scratch.data(), raw);
    std::swap(row, prior);
  }
  part.Length = static_cast<uLong>(raw.size());
  part.Adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(raw.data()), static_cast<uInt>(raw.size()));
  z_stream z{};
  if (deflateInit2(&z, RenderPngLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    part.Failed = true;
    return;
  }
  part.Packed.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = reinterpret_cast<Bytef *>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef *>(part.Packed.data());
  z.avail_out = static_cast<uInt>(part.Packed.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  part.Failed = last ? rc != Z_STREAM_END : rc != Z_OK || z.avail_in != 0;
  part.Packed.resize(part.Packed.size() - z.avail_out);
  deflateEnd(&z);
}

// The whole file: signature, header, the pixel data in one chunk per part, end.
bool EncodeRows(const uint32_t *const *rows, int32_t width, int32_t height, std::string &out, std::string &message) {
  const size_t rowBytes = size_t(width) * 3 + 1;
  const int32_t partRows = static_cast<int32_t>(std::clamp<size_t>(RenderPngPartBytes / rowBytes, 1, size_t(height)));
  const int32_t count = (height + partRows - 1) / partRows;
  std::vector<TPart> parts(static_cast<size_t>(count));
  ParallelFor(parts.size(), [&](size_t i) {
    const int32_t first = static_cast<int32_t>(i) * partRows;
    PackPart(rows, width, first, std::min(height, first + partRows), i + 1 == parts.size(), parts[i]);
  });
  out.assign("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBe32(header, static_cast<uint32_t>(width));
  PutBe32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, adaptive filters, not interlaced
  PutChunk(out, "IHDR", header);
  uLong adler = adler32(0L, Z_NULL, 0);
  for (size_t i = 0; i < parts.size(); i++) {
    TPart &part = parts[i];
    if (part.Failed) {
      message = "the pixel data does not compress";
      return false;
    }
    adler = adler32_combine(adler, part.Adler, static_cast<z_off_t>(part.Length));
    // The zlib header (32 KiB window, "fast" level) before the first part,
    // the check value after the last.
    if (i == 0) part.Packed.insert(0, "\x78\x5e", 2);
    if (i + 1 == parts.size()) PutBe32(part.Packed, static_cast<uint32_t>(adler));
    PutChunk(out, "IDAT", part.Packed);
    std::string().swap(part.Packed);
  }
  PutChunk(out, "IEND", std::string());
  return true;
}

} // namespace

void WritePngPixelRows(const std::string &path, const uint32_t *const *rows, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) throw EQuorlin("PNG " + path + ": picture has no pixels");
  std::string png, message;
  if (!EncodeRows(rows, width, height, png, message))
    throw EQuorlin("PNG " + path + ": " + (message.empty() ? "cannot be written" : message));
  TOutputFile out(path); // "-" is standard output; a file appears only whole
  out.Write(png.data(), png.size());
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
TPngHeader ReadPngHeader(const std::string &) { NoPng(); }
TPngHeader ReadPngHeaderFromMemory(const std::string &) { NoPng(); }
void WritePngGrey(const std::string &, const uint8_t *, int32_t, int32_t) { NoPng(); }
void WritePngRgb(const std::string &, const uint32_t *, int32_t, int32_t) { NoPng(); }
void WritePngPixelRows(const std::string &, const uint32_t *const *, int32_t, int32_t) { NoPng(); }

#endif
