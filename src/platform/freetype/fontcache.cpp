#include "platform/freetype/fontcache.h"

#include "platform/freetype/codepage.h"
#include "base/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_LSAN 1
#endif
#endif
#ifdef QUORLIN_LSAN
// fontconfig loses a block while it parses its configuration files, and
// libhyphen four bytes while it loads some pattern files (hnj_hyphen_free
// does not reach them); neither is ours to free, and they must not fail
// sanitizer runs.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libhyphen.so\n"; }
// Without the table of suppressions used at exit: tests read the tool's
// standard error line by line.
extern "C" const char *__lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace qplat::fonts {

namespace {

// fontconfig's start (reading its configuration) when StartFontSystem has
// begun it on a thread of its own.
std::mutex StartMutex;
std::future<FcBool> Started;

// fontconfig ready: the start begun early waited for, else made here.
bool FontSystemReady() {
  {
    std::lock_guard<std::mutex> lock(StartMutex);
    if (Started.valid()) {
      const FcBool ok = Started.get();
      if (!ok) return false;
    }
  }
  // Returns at once once the configuration is loaded.
  return FcInit() == FcTrue;
}

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType does not start");
    return l;
  }();
  return lib;
}

// Windows face names that the metric-compatible free families stand in for.
const char *AliasOf(const std::string &lower) {
  static const std::pair<const char *, const char *> aliases[] = {
      {"", "Liberation Sans"},
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"microsoft sans serif", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},
      {"ms shell dlg 2", "Liberation Sans"},
      {"tahoma", "Liberation Sans"},
      {"system", "Liberation Sans"},
      {"arial narrow", "Liberation Sans Narrow"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
  };
  for (const auto &a : aliases)
    if (lower == a.first) return a.second;
  return nullptr;
}

// The face name of a LOGFONT: at most 31 bytes, in the font's code page.
std::string FaceNameUtf8(const LOGFONTA &lf) {
  size_t n = strnlen(lf.lfFaceName, LF_FACESIZE - 1);
  return CodePageToUtf8(CodePageOfCharset(lf.lfCharSet), std::string_view(lf.lfFaceName, n));
}

// Nearest, halves up: FreeType's 26.6 rounding ((v + 32) >> 6), which GDI's
// scaled font metrics follow.
int RoundHalfUp(int64_t num, int64_t den) {
  if (den == 0) return 0;
  if (den < 0) num = -num, den = -den;
  int64_t n = 2 * num + den, d = 2 * den;
  return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d));
}

int RoundDiv(int64_t num, int64_t den) {
  // Nearest, halves away from zero (MulDiv's rule).
  if (den == 0) return 0;
  if (den < 0) num = -num, den = -den;
  return static_cast<int>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

} // namespace

class FaceEntry {
public:
  explicit FaceEntry(const FaceChoice &choice) {
    if (FT_New_Face(Library(), choice.File.c_str(), choice.Index, &Face) != 0)
      throw std::runtime_error("font file " + choice.File + " does not open");
    if (Face->charmap == nullptr || Face->charmap->encoding != FT_ENCODING_UNICODE)
      FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
  }
  ~FaceEntry() { FT_Done_Face(Face); }
  FaceEntry(const FaceEntry &) = delete;
  FaceEntry &operator=(const FaceEntry &) = delete;
  FT_Face Face = nullptr;
};

int PpemForHeight(int32_t height, int unitsPerEm, int winAscent, int winDescent) {
  int64_t ppem;
  if (height < 0) {
    ppem = -static_cast<int64_t>(height);
  } else {
    int64_t cell = height == 0 ? 16 : height;
    int64_t total = static_cast<int64_t>(winAscent) + winDescent;
    ppem = total > 0 ? RoundDiv(cell * unitsPerEm, total) : cell;
  }
  return static_cast<int>(std::clamp<int64_t>(ppem, 1, 1024));
}

namespace {

bool IsStandInFamily(const std::string &lower) {
  return lower == "liberation sans" || lower == "liberation sans narrow" || lower == "liberation serif" ||
         lower == "liberation mono";
}

// The one file of a stand-in family: of the faces fontconfig knows with
// exactly this weight and slant, the 1.x series (fonts-liberation), lowest
// path first; only if there is none, the lowest version of any series.
// fontconfig's own match prefers newer versions and varies with what else is
// installed, which would change pixels from machine to machine.
FaceChoice StandInFile(const std::string &family, bool bold, bool italic) {
  FcPattern *pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcObjectSet *props = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTVERSION, FC_FAMILY, nullptr);
  FcFontSet *set = FcFontList(nullptr, pat, props);
  FcObjectSetDestroy(props);
  FcPatternDestroy(pat);
  FaceChoice best;
  int bestVersion = 0;
  auto better = [](int version, const std::string &file, int bestVersion, const std::string &bestFile) {
    bool series1 = version >= 0x10000 && version < 0x20000;
    bool bestSeries1 = bestVersion >= 0x10000 && bestVersion < 0x20000;
    if (series1 != bestSeries1) return series1;
    if (version != bestVersion) return version < bestVersion;
    return file < bestFile;
  };
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8 *file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    int version = 0, index = 0;
    FcPatternGetInteger(set->fonts[i], FC_FONTVERSION, 0, &version);
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    std::string path = reinterpret_cast<char *>(file);
    if (best.File.empty() || better(version, path, bestVersion, best.File)) {
      best.File = path;
      best.Index = index;
      best.Family = family;
      bestVersion = version;
    }
  }
  if (set != nullptr) FcFontSetDestroy(set);
  return best;
}

} // namespace

void StartFontSystem() {
  std::lock_guard<std::mutex> lock(StartMutex);
  static bool begun = false;
  if (begun) return;
  begun = true;
  try {
    // FcInit loads the default configuration into a shared slot it sets
    // atomically (fontconfig 2.10 on); nothing else here calls fontconfig
    // until FontSystemReady has waited for this.
    Started = std::async(std::launch::async, [] { return FcInit(); });
  } catch (const std::system_error &) {
    // No thread to spare: fontconfig starts at the first match, as without.
  }
}

FaceChoice ResolveFace(const LOGFONTA &lf) {
  std::string name = FaceNameUtf8(lf);
  const char *alias = AliasOf(AsciiLower(name));
  std::string family = alias ? alias : name;
  bool wantBold = lf.lfWeight >= 600;
  bool wantItalic = lf.lfItalic != 0;

  static std::map<std::tuple<std::string, bool, bool>, FaceChoice> resolved;
  auto key = std::make_tuple(AsciiLower(family), wantBold, wantItalic);
  auto found = resolved.find(key);
  if (found != resolved.end()) return found->second;

  if (!FontSystemReady()) throw std::runtime_error("fontconfig does not start");
  FaceChoice choice;
  if (IsStandInFamily(AsciiLower(family))) choice = StandInFile(family, wantBold, wantItalic);
  if (choice.File.empty()) {
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, wantItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (match != nullptr) {
      FcChar8 *file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) choice.File = reinterpret_cast<char *>(file);
      int index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FcChar8 *fam = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) choice.Family = reinterpret_cast<char *>(fam);
      choice.Index = index;
      FcPatternDestroy(match);
    }
    // Any other name that lands on a stand-in family gets its one file too.
    if (!alias && IsStandInFamily(AsciiLower(choice.Family))) {
      FaceChoice fixed = StandInFile(choice.Family, wantBold, wantItalic);
      if (!fixed.File.empty()) choice = fixed;
    }
  }
  if (choice.File.empty()) throw std::runtime_error("no font found for \"" + name + "\"");
  // fontconfig's own rules report a made-up style as the one asked for, so
  // the face itself says what it is.
  FT_Face probe = nullptr;
  if (FT_New_Face(Library(), choice.File.c_str(), choice.Index, &probe) == 0) {
    auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(probe, FT_SFNT_OS2));
    bool bold = (probe->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
    bool italic = (probe->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    choice.SynthBold = wantBold && !bold;
    choice.SynthItalic = wantItalic && !italic;
    FT_Done_Face(probe);
  }
  resolved.emplace(key, choice);
  return choice;
}

FontInstance::FontInstance(std::shared_ptr<FaceEntry> face, const LOGFONTA &lf, int codepage, bool synthBold,
                           bool synthItalic)
    : Face(std::move(face)), Cp(codepage), SynthBold(synthBold), SynthItalic(synthItalic) {
  FT_Face f = Face->Face;
  FT_Size size = nullptr;
  if (FT_New_Size(f, &size) != 0) throw std::runtime_error("FreeType size object");
  Size = size;
  FT_Activate_Size(size);

  int upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
  auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  auto *hhea = static_cast<TT_HoriHeader *>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  int winAscent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : f->ascender;
  int winDescent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -f->descender;
  if (winAscent + winDescent <= 0) {
    winAscent = upem * 4 / 5;
    winDescent = upem - winAscent;
  }

  int ppem = PpemForHeight(lf.lfHeight, upem, winAscent, winDescent);
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(ppem));
  auto scale = [&](int64_t units) { return RoundHalfUp(units * ppem, upem); };

  M.Ppem = ppem;
  M.Ascent = scale(winAscent);
  M.Descent = scale(winDescent);
  M.Height = M.Ascent + M.Descent;
  // GDI scales the leading itself instead of subtracting the rounded sizes.
  M.InternalLeading = scale(winAscent + winDescent - upem);
  if (hhea != nullptr) {
    int64_t gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
    M.ExternalLeading = std::max(0, scale(gap));
  }
  M.AveCharWidth = os2 && os2->xAvgCharWidth > 0 ? scale(os2->xAvgCharWidth) : scale(upem / 2);
  M.MaxCharWidth = scale(f->bbox.xMax - f->bbox.xMin);
  M.Weight = lf.lfWeight >= 600 ? FW_BOLD : FW_NORMAL;
  M.Italic = lf.lfItalic != 0;
  M.Underline = lf.lfUnderline != 0;
  M.StrikeOut = lf.lfStrikeOut != 0;
  M.Charset = CharsetOfCodePage(codepage);

  // GDI takes the post table's values as they stand (the top of the line);
  // FreeType's underline_position is moved to the line's centre.
  auto *post = static_cast<TT_Postscript *>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
  int64_t ulPos = post ? post->underlinePosition : f->underline_position;
  int64_t ulSize = post ? post->underlineThickness : f->underline_thickness;
  if (ulSize <= 0) ulSize = upem / 14;
  if (ulPos == 0 && !post) ulPos = -upem / 10;
  M.UnderlineThickness = std::max(1, scale(ulSize));
  M.UnderlinePosition = scale(ulPos);
  if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
    M.StrikeoutThickness = std::max(1, scale(os2->yStrikeoutSize));
    M.StrikeoutPosition = scale(os2->yStrikeoutPosition);
  } else {
    M.StrikeoutThickness = M.UnderlineThickness;
    M.StrikeoutPosition = scale(winAscent) / 3;
  }

  // TMPF_FIXED_PITCH set means a variable pitch font (GDI's inverted bit).
  uint8_t pitch = 0x02 | 0x04; // TMPF_VECTOR | TMPF_TRUETYPE
  uint8_t family = 0x20;       // FF_SWISS
  if (FT_IS_FIXED_WIDTH(f)) {
    family = 0x30; // FF_MODERN
  } else {
    pitch |= 0x01;
    if (os2 && os2->version != 0xFFFF && os2->panose[0] == 2 && os2->panose[1] < 11) family = 0x10; // FF_ROMAN
  }
  M.PitchAndFamily = pitch | family;
}

FontInstance::~FontInstance() {
  if (Size != nullptr) FT_Done_Size(static_cast<FT_Size>(Size));
}

const Glyph &FontInstance::LoadGlyph(uint8_t byte) {
  Glyph &g = Glyphs[byte];
  g.Loaded = true;
  FT_Face f = Face->Face;
  FT_Activate_Size(static_cast<FT_Size>(Size));
  char32_t code = ByteToUnicode(Cp, byte);
  if (FT_Load_Char(f, code, FT_LOAD_TARGET_LIGHT) != 0) return g;
  FT_GlyphSlot slot = f->glyph;
  if (SynthItalic) FT_GlyphSlot_Oblique(slot);
  if (SynthBold) FT_GlyphSlot_Embolden(slot);
  g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return g;
  const FT_Bitmap &bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g.Left = slot->bitmap_left;
  g.Top = slot->bitmap_top;
  g.Width = static_cast<int>(bm.width);
  g.Rows = static_cast<int>(bm.rows);
  g.Pitch = (g.Width + 7) & ~7;
  g.Coverage.assign(static_cast<size_t>(g.Pitch) * g.Rows, 0);
  GlyphBytes += g.Coverage.size();
  int pitch = bm.pitch;
  const unsigned char *row0 = pitch >= 0 ? bm.buffer : bm.buffer + static_cast<ptrdiff_t>(-pitch) * (g.Rows - 1);
  for (int y = 0; y < g.Rows; ++y) {
    const unsigned char *src = row0 + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t *to = &g.Coverage[static_cast<size_t>(y) * g.Pitch];
    if (bm.num_grays == 256) {
      std::memcpy(to, src, static_cast<size_t>(g.Width));
    } else {
      int grays = std::max(2, static_cast<int>(bm.num_grays));
      for (int x = 0; x < g.Width; ++x) to[x] = static_cast<uint8_t>(src[x] * 255 / (grays - 1));
    }
  }
  return g;
}

int64_t FontInstance::TextWidth(const char *text, size_t count) {
  int64_t w = 0;
  for (size_t i = 0; i < count; ++i) w += AdvanceOf(static_cast<uint8_t>(text[i]));
  return w;
}

namespace {
std::shared_ptr<FontInstance> FindInstance(const LOGFONTA &lf);
} // namespace

std::shared_ptr<FontInstance> InstanceFor(const LOGFONTA &lf) {
  // Page drawing makes a font anew at every change of style, mostly between
  // a few: the last ones asked for are found by their record alone.
  struct TRecent {
    LOGFONTA Log;
    int CodePage;
    std::shared_ptr<FontInstance> Instance;
  };
  static TRecent recent[8];
  static size_t nextRecent = 0;
  const int codepage = CodePageOfCharset(lf.lfCharSet); // the process's may change
  for (const TRecent &r : recent)
    if (r.Instance && r.CodePage == codepage && std::memcmp(&r.Log, &lf, sizeof lf) == 0) return r.Instance;
  std::shared_ptr<FontInstance> found = FindInstance(lf);
  recent[nextRecent] = TRecent{lf, codepage, found};
  nextRecent = (nextRecent + 1) % 8;
  return found;
}

namespace {
std::shared_ptr<FontInstance> FindInstance(const LOGFONTA &lf) {
  FaceChoice choice = ResolveFace(lf);
  static std::map<std::pair<std::string, int>, std::shared_ptr<FaceEntry>> faces;
  auto faceKey = std::make_pair(choice.File, choice.Index);
  auto &face = faces[faceKey];
  if (!face) face = std::make_shared<FaceEntry>(choice);

  int codepage = CodePageOfCharset(lf.lfCharSet);
  // Everything that changes pixels or metrics is part of the key.
  using Key = std::tuple<std::string, int, int32_t, bool, bool, bool, bool, int, bool, bool>;
  Key key{choice.File, choice.Index, lf.lfHeight, lf.lfWeight >= 600, lf.lfItalic != 0, lf.lfUnderline != 0,
          lf.lfStrikeOut != 0, codepage, choice.SynthBold, choice.SynthItalic};
  static std::map<Key, std::shared_ptr<FontInstance>> instances;
  auto it = instances.find(key);
  if (it != instances.end()) return it->second;

  // Keep the cache bounded (count and glyph memory): drop the instances no
  // font handle uses any more.
  size_t bytes = 0;
  for (const auto &i : instances) bytes += i.second->CachedBytes();
  if (instances.size() >= 64 || bytes > (64u << 20)) {
    for (auto i = instances.begin(); i != instances.end();) {
      if (i->second.use_count() == 1) i = instances.erase(i);
      else ++i;
    }
  }
  auto inst = std::make_shared<FontInstance>(face, lf, codepage, choice.SynthBold, choice.SynthItalic);
  instances.emplace(key, inst);
  return inst;
}

} // namespace

} // namespace qplat::fonts
