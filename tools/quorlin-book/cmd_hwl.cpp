// hwl-decode and hwl-encode: HWL pictures to and from raw pixels and PNG.
#include "animation/hwl.h"
#include "authoring/output/hwlencode.h"
#include "base/bigblock.h"
#include "base/errors.h"
#include "render/xif3.h"
#include "command.h"
#include "authoring/pictures/pngio.h"
#include "programfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Empty text needs its own test, since strtol gives 0 for it and stops at the terminator as for a
// good number. Trailing letters as in "12x" leave end short of the terminator, and a number too
// large for long comes back as its limit, which the range test refuses.
int ParseInt(const std::string &option, const std::string &text, int low, int high) {
  char *end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high)
    throw UsageError{option + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                     ", not '" + text + "'"};
  return static_cast<int>(v);
}

// Moves i onto the value, so the caller's loop then steps past it. The value is taken as it is,
// even with a leading dash, which is how "-o -" gets through.
const std::string &Value(const std::vector<std::string> &args, size_t &i) {
  if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
  return args[++i];
}

int HwlDecode(const std::vector<std::string> &args) {
  std::string in, raw, png;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--raw")
      raw = Value(args, i);
    else if (args[i] == "-o")
      png = Value(args, i);
    else if (!args[i].empty() && args[i][0] == '-')
      throw UsageError{"unknown option " + args[i]};
    else if (in.empty())
      in = args[i];
    else
      throw UsageError{"more than one input file"};
  }
  if (in.empty()) throw UsageError{"no input file"};
  if (raw.empty() && png.empty()) throw UsageError{"give --raw OUT or -o OUT.png"};
  if (IsStdout(raw) && IsStdout(png)) throw UsageError{"one of --raw and -o can be standard output"};
  // Refused before the input is read, so that no decoding is done for a PNG that could not be
  // written.
  if (!png.empty() && !PngSupported()) throw EQuorlin("PNG support is not in this build (use --raw)");

  std::string data = ReadWholeFile(in);
  THwlHeader header{};
  // Fills in the header as well; a result of 0 channels stands for a depth that cannot be decoded,
  // and the message takes the depth from that header.
  const int channels = CheckHwlData(data, header);
  if (channels == 0)
    throw EQuorlin(in + ": HWL depth " + std::to_string(header.Depth) + " is not supported (8 or 24)");
  // A block of its own for the pixels: fresh memory in few page faults.
  const size_t row = size_t(header.Width) * (channels == 3 ? 4 : 1), size = row * header.Height;
  // Colour rows take 4 bytes a pixel and grey rows 1, so a row of 100 pixels is 400 or 100 bytes.
  // At least one byte is asked for, even when the picture has no pixels.
  TBigBlock block(std::max<size_t>(size, 1));
  uint8_t *const pixels = static_cast<uint8_t *>(block.Data());
  DecodeHwlRows(header, data, pixels, static_cast<ptrdiff_t>(row));
  // The raw output is the decoded rows as they lie in memory, with no header and no gaps between
  // rows.
  if (!raw.empty()) WriteOutputFile(raw, pixels, size);
  if (!png.empty()) {
    if (header.Depth == 8) {
      WritePngGrey(png, pixels, header.Width, header.Height);
    } else {
      std::vector<uint32_t> words(size_t(header.Width) * header.Height);
      // Builds each word from bytes, the first one lowest, so the result does not depend on the
      // machine's byte order: 0x10, 0x20, 0x30 give 0x302010. The fourth byte is dropped.
      for (size_t i = 0; i < words.size(); ++i)
        words[i] = pixels[4 * i] | (uint32_t{pixels[4 * i + 1]} << 8) | (uint32_t{pixels[4 * i + 2]} << 16);
      WritePngRgb(png, words.data(), header.Width, header.Height);
    }
  }
  // With -o - (or --raw -) the picture is the output; the note goes to stderr.
  std::fprintf(IsStdout(raw) || IsStdout(png) ? stderr : stdout, "%s: %u x %u, %s, L = %d\n", in.c_str(), unsigned(header.Width), unsigned(header.Height),
              header.Depth == 8 ? "grey" : "colour", int(header.Levels));
  return 0;
}

// Checks the padded size from the PNG header, decodes the pixels, encodes them and writes the file
// last, so an error on the way leaves the output untouched.
int HwlEncode(const std::vector<std::string> &args) {
  std::string in, out;
  int levels = HwlDefaultLevels, quality = HwlDefaultQuality;
  bool grey = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o")
      out = Value(args, i);
    else if (args[i] == "--levels")
      levels = ParseInt("--levels", Value(args, i), 0, HwlMaxLevels);
    else if (args[i] == "--quality")
      quality = ParseInt("--quality", Value(args, i), 0, 100);
    else if (args[i] == "--grey")
      grey = true;
    else if (!args[i].empty() && args[i][0] == '-')
      throw UsageError{"unknown option " + args[i]};
    else if (in.empty())
      in = args[i];
    else
      throw UsageError{"more than one input file"};
  }
  if (in.empty()) throw UsageError{"no input file"};
  if (out.empty()) throw UsageError{"no output file (-o OUT.hwl)"};

  // The header first: the size is refused before any pixel is decoded when
  // the coding, or a reader holding the picture, could not take it.
  const TPngHeader header = ReadPngHeader(in);
  // Held in 64 bits, because the product of two sides of up to 65535 and the 4 bytes a pixel would
  // overflow an int. The padding depends on the levels: with 3 the sides become multiples of 1 <<
  // 4 = 16, so 100 grows to 112.
  const int64_t pw = HwlPaddedSize(header.Width, levels), ph = HwlPaddedSize(header.Height, levels);
  if (pw > 65535 || ph > 65535 || pw * ph > HwlMaxCoefficients || pw * ph * 4 > MaxPictureBytes)
    throw EQuorlin(in + ": a picture of " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
                   " pixels is too large for HWL (padded to " + std::to_string(pw) + " x " + std::to_string(ph) +
                   "; at most 65535 a side and " + std::to_string(MaxPictureBytes / 4) + " pixels)");
  TPngImage pic = grey ? ReadPngGrey(in) : ReadPng(in);
  // The pixel source has to match the reader chosen above: Grey after ReadPngGrey, Pixels after
  // ReadPng.
  std::string data = grey ? EncodeHwl(pic.Grey.data(), pic.Width, pic.Height, levels, quality)
                          : EncodeHwl(pic.Pixels.data(), pic.Width, pic.Height, levels, quality);
  int w = HwlPaddedSize(pic.Width, levels), h = HwlPaddedSize(pic.Height, levels);
  // Losing transparency or gaining a border is no error, only a note, and it goes to stderr so
  // that it cannot mix with a picture on standard output.
  if (!pic.Alpha.empty()) std::fprintf(stderr, "quorlin-book hwl-encode: note: %s has transparency; HWL keeps none\n", in.c_str());
  if (w != pic.Width || h != pic.Height)
    std::fprintf(stderr, "quorlin-book hwl-encode: note: %d x %d padded to %d x %d (multiples of %d)\n", pic.Width,
                 pic.Height, w, h, 1 << (levels + 1));
  WriteOutputFile(out, data.data(), data.size());
  std::fprintf(IsStdout(out) ? stderr : stdout, "%s: %d x %d, %s, L = %d, quality %d, %zu bytes\n", out.c_str(), w, h,
               grey ? "grey" : "colour", levels, quality, data.size());
  return 0;
}

} // namespace

QUORLIN_COMMAND("hwl-decode", "IN.hwl [--raw OUT] [-o OUT.png]  decode an HWL picture to raw pixels or PNG", HwlDecode);
QUORLIN_COMMAND("hwl-encode", "IN.png -o OUT.hwl [--levels L] [--quality Q] [--grey]  encode a PNG as HWL", HwlEncode);
