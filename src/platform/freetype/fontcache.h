// Fonts for the graphics half: a LOGFONTA is resolved through fontconfig to a
// font file, opened once with FreeType and kept; a sized instance carries the
// GDI-style metrics of that face at one pixel size and caches the rendered
// glyphs of the 256 single-byte codes of its code page.
#pragma once

#include "platform/win32/wingdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qplat::fonts {

// Pixel metrics as GetTextMetricsA reports them, plus the line positions
// used for underline and strike-out (pixels above the baseline; an
// underline position is negative, below the baseline).
struct Metrics {
  int Ppem = 0;
  int Ascent = 0;
  int Descent = 0;
  int Height = 0;
  int InternalLeading = 0;
  int ExternalLeading = 0;
  int AveCharWidth = 0;
  int MaxCharWidth = 0;
  int Weight = 400;
  int UnderlinePosition = 0;
  int UnderlineThickness = 1;
  int StrikeoutPosition = 0;
  int StrikeoutThickness = 1;
  uint8_t PitchAndFamily = 0;
  uint8_t Charset = 0;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// One rendered character: 8-bit coverage, Rows rows of Width bytes, placed
// with its top-left at (pen x + Left, baseline - Top). The rows lie Pitch
// bytes apart, Width rounded up to whole groups of eight, the rest zero, so
// text output can blend several pixels at a time.
struct Glyph {
  bool Loaded = false;
  int Advance = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Rows = 0;
  int Pitch = 0;
  std::vector<uint8_t> Coverage;
};

// Which file a face name and style resolved to, and what has to be made up.
struct FaceChoice {
  std::string File;
  int Index = 0;
  std::string Family; // family name fontconfig reports for the file
  bool SynthBold = false;
  bool SynthItalic = false;
};

class FaceEntry;

class FontInstance {
public:
  FontInstance(std::shared_ptr<FaceEntry> face, const LOGFONTA &lf, int codepage, bool synthBold, bool synthItalic);
  ~FontInstance();
  FontInstance(const FontInstance &) = delete;
  FontInstance &operator=(const FontInstance &) = delete;

  const Metrics &GetMetrics() const { return M; }
  int CodePage() const { return Cp; }
  // The rendered glyph of a byte (cached after the first call).
  const Glyph &GlyphOf(uint8_t byte) { return Glyphs[byte].Loaded ? Glyphs[byte] : LoadGlyph(byte); }
  int AdvanceOf(uint8_t byte) { return GlyphOf(byte).Advance; }
  // Sum of the advances of the bytes (no kerning, like GDI's extent).
  int64_t TextWidth(const char *text, size_t count);
  // Bytes held by the rendered glyphs.
  size_t CachedBytes() const { return GlyphBytes; }

private:
  const Glyph &LoadGlyph(uint8_t byte);
  std::shared_ptr<FaceEntry> Face;
  void *Size = nullptr; // FT_Size of this instance
  int Cp = 1252;
  bool SynthBold = false;
  bool SynthItalic = false;
  Metrics M;
  size_t GlyphBytes = 0;
  Glyph Glyphs[256];
};

// Begins fontconfig's start (it reads and parses its configuration, some
// milliseconds) on a thread of its own, for a program that will soon draw
// text and has other work to do first; the first face resolved waits for it.
void StartFontSystem();

// The face a LOGFONTA names, after aliasing ("Arial" is Liberation Sans).
FaceChoice ResolveFace(const LOGFONTA &lf);

// The shared instance for a LOGFONTA; instances are cached and reused.
std::shared_ptr<FontInstance> InstanceFor(const LOGFONTA &lf);

// Pixel size GDI uses for a LOGFONT height: negative = character height,
// positive = cell height scaled by the face's Windows ascent + descent,
// 0 = a 16-pixel cell. Clamped to 1..1024.
int PpemForHeight(int32_t height, int unitsPerEm, int winAscent, int winDescent);

} // namespace qplat::fonts
