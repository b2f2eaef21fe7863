// hwl-decode / hwl-encode, and the same decode on the native and the Windows
// build (under Wine) giving identical bytes.
#include "animation/hwl.h"
#include "authoring/output/hwlencode.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// True for whatever stat can reach, folders included, so it tells only that the path resolves, not
// that the file can be run or read.
bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Tool() { return BinDir() + "/quorlin-book"; }

// Goes by the string's length, so zero bytes inside a stream are kept.
std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A test picture of 0xRRGGBB pixels, row by row, with the top byte zero. Red is a smooth wave,
// green a ramp that jumps back after 255, blue a pattern of hard-edged 5 x 7 blocks. The C++
// standard fixes the sequence of mt19937, so one seed gives the same noise on each run.
std::vector<uint32_t> Picture(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = 128 + int(90 * std::sin(x * 0.11 + seed) * std::cos(y * 0.07));
      int g = (x * 7 + y * 3) & 0xFF;
      int b = ((x / 5 + y / 7) % 2) ? 220 : 30;
      int n = int(random() % 7) - 3;
      // One noise value from -3 to 3 is shared by the three channels of a pixel. The clamp keeps
      // each in its byte: green 255 with noise 3 would be 258, and its ninth bit would land in
      // red.
      auto c = [&](int v) { return uint32_t(std::clamp(v + n, 0, 255)); };
      p[size_t(y) * w + x] = (c(r) << 16) | (c(g) << 8) | c(b);
    }
  return p;
}

// Streams that exercise every path of the arithmetic: both depths, several
// level counts, and divisors whose reciprocals are not exact.
std::vector<std::pair<std::string, std::string>> CrossCheckStreams() {
  std::vector<std::pair<std::string, std::string>> streams;
  auto pic = Picture(96, 64, 3);
  std::vector<uint8_t> grey(pic.size());
  // Grey is the green channel: the shift drops blue and the cast cuts off red.
  for (size_t i = 0; i < pic.size(); ++i) grey[i] = static_cast<uint8_t>(pic[i] >> 8);
  // The arguments after the pixels are width, height, levels and quality. Later entries are
  // derived from streams[0] and streams[2] by position, so these first three must keep their
  // order.
  streams.push_back({"colour-l3.hwl", EncodeHwl(pic.data(), 96, 64, 3, 70)});
  streams.push_back({"colour-l0.hwl", EncodeHwl(pic.data(), 96, 64, 0, 100)});
  streams.push_back({"grey-l5.hwl", EncodeHwl(grey.data(), 96, 64, 5, 90)});
  // Rewrite every divisor of the colour stream to an awkward value.
  std::string odd = streams[0].second;
  const double divisors[] = {0.3, 1.0 / 3, 7.77, 0.1, 2.2};
  // The divisors are doubles from byte 36 on, five to a channel. For c = 1, l = 2 the place is 36
  // + 7 * 8 = 92 and the value divisors[3] = 0.1. memcpy is used because byte 36 is no multiple of
  // 8, so a double there may be misaligned.
  for (int c = 0; c < 3; ++c)
    for (int l = 0; l < 5; ++l) std::memcpy(&odd[36 + (c * 5 + l) * 8], &divisors[(l + c) % 5], 8);
  streams.push_back({"colour-odd.hwl", odd});
  // Damage the coding allows: sizes off the grid, a string cut short.
  std::string offGrid = streams[0].second;
  // Bytes 3 and 5 are the low bytes of width and height. The header now says 93 x 61, while the
  // coded data is still that of 96 x 64.
  offGrid[3] = 93, offGrid[5] = 61;
  streams.push_back({"colour-93x61.hwl", offGrid});
  streams.push_back({"grey-cut.hwl", streams[2].second.substr(0, streams[2].second.size() * 2 / 3)});
  return streams;
}

} // namespace

// The expected bytes come from calling DecodeHwl in this process, so this checks that tool and
// decoder agree, not how good the picture is. PngRoundTrip measures that.
TEST(HwlTool, RawDecodeIsTheDecoderOutput) {
  if (!Exists(Tool())) GTEST_SKIP() << "quorlin-book is not built";
  TempDir dir;
  for (auto &[name, data] : CrossCheckStreams()) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir.File(name), Bytes(data));
    std::string out, err;
    ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + dir.File(name) + " --raw " + dir.File("out.raw"), &out, &err)) << err;
    std::vector<uint8_t> expect;
    THwlHeader h;
    ASSERT_TRUE(DecodeHwl(expect, h, data, true));
    EXPECT_EQ(ReadFileBytes(dir.File("out.raw")), expect);
  }
}

TEST(HwlTool, PngRoundTrip) {
  if (!Exists(Tool())) GTEST_SKIP() << "quorlin-book is not built";
  TempDir dir;
  // Sides are padded to a multiple of 2^(L+1): at L = 3 that is 16, so 100 becomes 112 and 75
  // becomes 80.
  auto pic = Picture(100, 75, 9); // padded to 112 x 80 at L = 3
  WriteFileBytes(dir.File("a.hwl"), Bytes(EncodeHwl(pic.data(), 100, 75, 3, 100)));
  std::string out, err;
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + dir.File("a.hwl") + " -o " + dir.File("a.png") + " --raw " +
                              dir.File("a.raw"),
                          &out, &err))
      << err;
  EXPECT_NE(out.find("112 x 80, colour, L = 3"), std::string::npos) << out;
  // PNG -> HWL -> raw must give back (nearly) the raw decode the PNG was made from.
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-encode " + dir.File("a.png") + " -o " + dir.File("b.hwl") +
                              " --quality 100 --levels 2",
                          &out, &err))
      << err;
  EXPECT_EQ(err, ""); // 112 x 80 needs no padding at L = 2
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + dir.File("b.hwl") + " --raw " + dir.File("b.raw"), &out, &err)) << err;
  auto a = ReadFileBytes(dir.File("a.raw")), b = ReadFileBytes(dir.File("b.raw"));
  // Must hold before the loop below, which indexes both buffers by the size of a.
  ASSERT_EQ(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  // Raw output has four bytes a pixel, three of them colour, so the mean is taken over 3/4 of the
  // bytes: 112 * 80 * 4 = 35840 bytes give 26880 samples. The 1e-12 avoids a division by zero when
  // both pictures are equal.
  double psnr = 10 * std::log10(255.0 * 255 / (sum / (a.size() * 3 / 4) + 1e-12));
  // 45 dB means a mean squared error of about 2, or some 1.4 steps of 255 per sample.
  EXPECT_GT(psnr, 45.0);

  // Grey: a one-channel PNG comes out, and --grey makes a depth-8 stream.
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-encode " + dir.File("a.png") + " -o " + dir.File("g.hwl") + " --grey", &out, &err))
      << err;
  auto g = ReadFileBytes(dir.File("g.hwl"));
  ASSERT_GT(g.size(), 36u);
  // Byte 7 of the header is the depth.
  EXPECT_EQ(g[7], 8);
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + dir.File("g.hwl") + " -o " + dir.File("g.png"), &out, &err)) << err;
  auto png = ReadFileBytes(dir.File("g.png"));
  // Byte 25 follows the 8-byte signature, the chunk's length and type (4 + 4), width and height (4
  // + 4) and the bit depth (1).
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ(png[25], 0); // IHDR colour type 0: grey
}

// Exit code 1 stands for input that cannot be used, 2 for a wrong command line.
TEST(HwlTool, BadInputGivesOneLineAndAnExitCode) {
  if (!Exists(Tool())) GTEST_SKIP() << "quorlin-book is not built";
  TempDir dir;
  std::string good = EncodeHwl(Picture(16, 16, 1).data(), 16, 16, 2, 80);
  WriteFileBytes(dir.File("good.hwl"), Bytes(good));
  WriteFileBytes(dir.File("short.hwl"), Bytes(good.substr(0, 20))); // not even a header
  std::string deep = good;
  deep[7] = 16;
  WriteFileBytes(dir.File("deep.hwl"), Bytes(deep));
  std::string huge = good.substr(0, 40);
  // Sizes are stored low byte first, so F8 FF reads as 0xFFF8 = 65528. Only 40 bytes of the stream
  // are kept, so the refusal has to come from the declared size.
  huge[3] = huge[5] = char(0xF8); // 65528 x 65528: a multiple of 8
  huge[4] = huge[6] = char(0xFF);
  WriteFileBytes(dir.File("huge.hwl"), Bytes(huge));
  WriteFileBytes(dir.File("text.png"), Bytes("not a picture"));
  struct {
    std::string Args;
    int Code;
    const char *Says;
  } cases[] = {
      {"hwl-decode " + dir.File("missing.hwl") + " --raw " + dir.File("x"), 1, "cannot read"},
      {"hwl-decode " + dir.File("short.hwl") + " --raw " + dir.File("x"), 1, "truncated"},
      {"hwl-decode " + dir.File("deep.hwl") + " --raw " + dir.File("x"), 1, "depth 16 is not supported"},
      {"hwl-decode " + dir.File("huge.hwl") + " --raw " + dir.File("x"), 1, "coefficients"},
      {"hwl-decode " + dir.File("text.png") + " --raw " + dir.File("x"), 1, "not HWL data"},
      {"hwl-decode " + dir.File("good.hwl"), 2, "--raw"},
      {"hwl-decode --raw " + dir.File("x"), 2, "no input"},
      {"hwl-encode " + dir.File("text.png") + " -o " + dir.File("x"), 1, "PNG"},
      {"hwl-encode " + dir.File("good.hwl") + " -o " + dir.File("x") + " --levels 17", 2, "--levels"},
      {"hwl-encode " + dir.File("good.hwl") + " -o " + dir.File("x") + " --quality 9x", 2, "--quality"},
      {"hwl-encode " + dir.File("good.hwl"), 2, "-o"},
  };
  // The --levels and --quality cases name an input that is no PNG, yet expect 2 and not 1: options
  // have to be checked before the input is judged. "9x" shows that a number with letters after it
  // is refused too.
  for (auto &c : cases) {
    SCOPED_TRACE(c.Args);
    std::string out, err;
    EXPECT_EQ(c.Code, RunCommand(Tool() + " " + c.Args, &out, &err));
    EXPECT_NE(err.find(c.Says), std::string::npos) << err;
    if (c.Code == 1) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
  }
  // The cases with an output share this one path, so a single check after the loop covers them.
  EXPECT_FALSE(Exists(dir.File("x"))); // nothing written on failure

  // A stream cut short is damage the coding allows: it decodes.
  WriteFileBytes(dir.File("cut.hwl"), Bytes(good.substr(0, good.size() - 3)));
  std::string out, err;
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + dir.File("cut.hwl") + " --raw " + dir.File("cut.raw"), &out, &err))
      << err;
  EXPECT_EQ(ReadFileBytes(dir.File("cut.raw")).size(), 16u * 16 * 4);
}

TEST(HwlTool, WindowsBuildDecodesToTheSameBytes) {
  const char *env = std::getenv("QUORLIN_WIN_BIN");
  // A variable that is set but empty counts as unset.
  std::string winBin = env && *env ? env : SourceDir() + "/build-win/bin";
  std::string exe = winBin + "/quorlin-book.exe";
  if (!Exists(exe)) GTEST_SKIP() << exe << " is not built (set QUORLIN_WIN_BIN to the Windows build's bin folder)";
  testsupport::WinePrefix *wine = testsupport::WinePrefix::Get();
  if (!wine) GTEST_SKIP() << "wine is not installed";
  TempDir dir;
  auto streams = CrossCheckStreams();
  std::string script;
  for (auto &[name, data] : streams) {
    WriteFileBytes(dir.File(name), Bytes(data));
    // Without "|| exit 1" the shell would return the status of the last decode only, and an
    // earlier failure would go unnoticed.
    script += wine->Env() + "wine " + ShellQuote(exe) + " hwl-decode " + ShellQuote(dir.File(name)) + " --raw " +
              ShellQuote(dir.File(name + ".raw")) + " || exit 1; ";
  }
  std::string out, err;
  ASSERT_EQ(0, RunCommand(script, &out, &err)) << err;
  for (auto &[name, data] : streams) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> native;
    THwlHeader h;
    ASSERT_TRUE(DecodeHwl(native, h, data, true));
    // No tolerance here: a single result rounded differently by one build fails the test.
    EXPECT_EQ(ReadFileBytes(dir.File(name + ".raw")), native);
  }
}

TEST(HwlTool, EveryKindOfPngReadsTheSame) {
  if (!Exists(Tool())) GTEST_SKIP() << "quorlin-book is not built";
  if (RunCommand("command -v convert") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  TempDir dir;
  // One picture in several PNG forms; every form must give the same pixels.
  const std::string source = "-size 40x32 gradient:red-green";
  // The plain form must stay first, as the others are compared with it. The gradient runs from top
  // to bottom, so 32 rows have at most 32 colours at 8 bits and fit a palette of 256.
  const struct {
    const char *Name, *Options;
  } forms[] = {{"plain", "-depth 8"},
               {"deep", "-depth 16"},
               {"interlaced", "-depth 8 -interlace PNG"},
               {"deep-interlaced", "-depth 16 -interlace PNG"},
               {"palette", "-depth 8 -colors 256 -type Palette"}};
  std::vector<uint8_t> first;
  for (auto &f : forms) {
    SCOPED_TRACE(f.Name);
    std::string png = dir.File(std::string(f.Name) + ".png"), hwl = dir.File("x.hwl"), raw = dir.File("x.raw");
    ASSERT_EQ(0, RunCommand("convert " + source + " " + f.Options + " " + png));
    std::string out, err;
    ASSERT_EQ(0, RunCommand(Tool() + " hwl-encode " + png + " -o " + hwl + " --levels 1 --quality 100", &out, &err)) << err;
    ASSERT_EQ(0, RunCommand(Tool() + " hwl-decode " + hwl + " --raw " + raw, &out, &err)) << err;
    std::vector<uint8_t> pixels = ReadFileBytes(raw);
    if (first.empty()) {
      first = pixels;
      continue;
    }
    ASSERT_EQ(pixels.size(), first.size());
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - first[i]));
    EXPECT_LE(worst, 8) << "largest difference from the 8-bit plain form";
  }
  // Transparency is reported, not silently lost.
  ASSERT_EQ(0, RunCommand("convert -size 8x8 xc:red -alpha set -channel A -evaluate set 50% +channel " + dir.File("a.png")));
  std::string out, err;
  // Success is expected: transparency brings a message on stderr but does not stop the encoding.
  ASSERT_EQ(0, RunCommand(Tool() + " hwl-encode " + dir.File("a.png") + " -o " + dir.File("a.hwl"), &out, &err)) << err;
  EXPECT_NE(err.find("transparency"), std::string::npos) << err;
}
