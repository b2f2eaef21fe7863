#include "authoring/typesetting/build_hyphenate.h"

#include "authoring/common/build_common.h"

#include "base/codepages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#if QUORLIN_HAVE_HYPHEN
#include <hyphen.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>
#endif

namespace {

// Letters of the scripts the Windows code pages carry, combining marks
// included (1258 writes tones as separate marks).
bool IsLetterChar(char32_t u) {
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
  if (u == 0xAA || u == 0xB5 || u == 0xBA) return true;
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  if (u >= 0x300 && u <= 0x36F) return true;
  if (u >= 0x386 && u <= 0x3FF) return u != 0x387;
  if (u >= 0x400 && u <= 0x52F) return !(u >= 0x482 && u <= 0x489);
  if (u >= 0x5B0 && u <= 0x5C2) return u != 0x5BE && u != 0x5C0; // Hebrew points
  if (u >= 0x5D0 && u <= 0x5F2) return true;
  if (u >= 0x620 && u <= 0x65F) return u != 0x640;
  if (u >= 0x671 && u <= 0x6D3) return true;
  if (u >= 0x1E00 && u <= 0x1EFF) return true;
  return false;
}

} // namespace

bool IsWordLetter(unsigned char c, int codepage) {
  return CodePageDefines(codepage, c) && IsLetterChar(CodePageChar(codepage, c));
}

#if QUORLIN_HAVE_HYPHEN

struct THyphenator::TDict {
  HyphenDict *Patterns = nullptr;
  iconv_t ToDict = reinterpret_cast<iconv_t>(-1); // UTF-32 to the dictionary's character set
  locale_t Letters = nullptr;                     // for lower case beyond ASCII
  ~TDict() {
    if (Patterns) hnj_hyphen_free(Patterns);
    if (ToDict != reinterpret_cast<iconv_t>(-1)) iconv_close(ToDict);
    if (Letters) freelocale(Letters);
  }
};

static std::unique_ptr<THyphenator::TDict> LoadDict(FILE *file, const std::string &shown) {
  auto dict = std::make_unique<THyphenator::TDict>();
  dict->Patterns = hnj_hyphen_load_file(file);
  std::fclose(file);
  if (!dict->Patterns) throw BuildError(shown + ": not a hyphenation dictionary");
  std::string cset = dict->Patterns->cset;
  while (!cset.empty() && (cset.back() == '\r' || cset.back() == ' ')) cset.pop_back();
  if (cset.empty()) cset = "ISO8859-1";
  dict->ToDict = iconv_open(cset.c_str(), "UTF-32LE");
  if (dict->ToDict == reinterpret_cast<iconv_t>(-1))
    throw BuildError(shown + ": the dictionary's character set \"" + cset + "\" is not known");
  dict->Letters = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return dict;
}

// The Debian package of libhyphen's patterns for a language, "" when
// there is none: the names as Debian has them.
std::string HyphenationPackage(const std::string &language) {
  std::string lang, region;
  for (size_t i = 0; i < language.size() && language[i] != '_' && language[i] != '-'; ++i)
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(language[i]))));
  size_t cut = language.find_first_of("_-");
  if (cut != std::string::npos)
    for (size_t i = cut + 1; i < language.size() && std::isalpha(static_cast<unsigned char>(language[i])); ++i)
      region.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(language[i]))));
  if (lang == "en") return region == "gb" || region == "au" || region == "za" ? "hyphen-en-gb" : "hyphen-en-us";
  if (lang == "pt") return region == "br" ? "hyphen-pt-br" : "hyphen-pt-pt";
  if (lang == "nb" || lang == "nn") return "hyphen-no";
  static const char *const plain[] = {"af", "as", "be", "bg", "bn", "ca", "cs", "da", "de", "el", "es", "fr",
                                      "gl", "gu", "hi", "hr", "hu", "id", "is", "it", "kn", "lt", "lv", "ml",
                                      "mn", "mr", "nl", "no", "or", "pa", "pl", "ro", "ru", "sk", "sl", "sr",
                                      "sv", "ta", "te", "th", "uk", "zu"};
  for (const char *p : plain)
    if (lang == p) return std::string("hyphen-") + p;
  return "";
}

THyphenator::THyphenator(const std::string &language, int codepage) : Codepage(codepage) {
  if (language.empty()) throw BuildError("no hyphenation language given");
  for (char c : language)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
      throw BuildError("hyphenation language \"" + language + "\" is not a language name like en_US");
  std::string path = "/usr/share/hyphen/hyph_" + language + ".dic";
  if (!std::filesystem::exists(path) && language.find('_') == std::string::npos) {
    std::string region = language;
    std::transform(region.begin(), region.end(), region.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    path = "/usr/share/hyphen/hyph_" + language + "_" + region + ".dic";
  }
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::string pkg = HyphenationPackage(language);
    throw BuildError(path + ": no hyphenation patterns for " + language +
                     (pkg.empty() ? std::string(" (Debian has no package of them; set hyphenation = no)")
                                  : " (Debian package " + pkg + ")"));
  }
  Dict = LoadDict(file, path);
}

THyphenator::THyphenator(const std::string &dictionary, int codepage, bool) : Codepage(codepage) {
  FILE *file = fmemopen(const_cast<char *>(dictionary.data()), dictionary.size(), "rb");
  if (!file) throw BuildError("cannot read the hyphenation patterns");
  Dict = LoadDict(file, "hyphenation patterns");
}

THyphenator::~THyphenator() = default;

std::vector<bool> THyphenator::Points(const std::string &word) const {
  std::vector<bool> out(word.size(), false);
  if (word.empty() || word.size() > 200) return out;
  // The word in lower case, in the dictionary's character set.
  std::string encoded;
  for (unsigned char c : word) {
    char32_t u = CodePageChar(Codepage, c);
    if (Dict->Letters) u = static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), Dict->Letters));
    else if (u >= 'A' && u <= 'Z') u += 32;
    char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF), 0};
    char buf[8];
    char *inp = in, *outp = buf;
    size_t inLeft = 4, outLeft = sizeof buf;
    iconv(Dict->ToDict, nullptr, nullptr, nullptr, nullptr);
    if (iconv(Dict->ToDict, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outp == buf)
      return out; // a letter the patterns cannot hold: no breaks in this word
    encoded.append(buf, static_cast<size_t>(outp - buf));
  }
  std::vector<char> hyphens(encoded.size() + 5, 0);
  char **rep = nullptr;
  int *pos = nullptr, *cut = nullptr;
  int failed = hnj_hyphen_hyphenate3(Dict->Patterns, encoded.data(), static_cast<int>(encoded.size()), hyphens.data(),
                                     nullptr, &rep, &pos, &cut, 2, 3, 0, 0);
  // UTF-8 dictionaries number the points by character, others by byte; both
  // are by character here, as every other set is single-byte.
  for (size_t i = 0; failed == 0 && i + 1 < word.size(); ++i)
    out[i] = (hyphens[i] & 1) && !(rep && rep[i]);
  if (rep) {
    for (size_t i = 0; i < encoded.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return out;
}

#else

struct THyphenator::TDict {};

THyphenator::THyphenator(const std::string &, int codepage) : Codepage(codepage) {
  throw BuildError("hyphenation needs libhyphen, which this build of the tool lacks");
}
THyphenator::THyphenator(const std::string &, int codepage, bool) : Codepage(codepage) {
  throw BuildError("hyphenation needs libhyphen, which this build of the tool lacks");
}
THyphenator::~THyphenator() = default;
std::vector<bool> THyphenator::Points(const std::string &word) const { return std::vector<bool>(word.size(), false); }

#endif

std::string THyphenator::Show(const std::string &word) const {
  auto pts = Points(word);
  std::string s;
  for (size_t i = 0; i < word.size(); ++i) {
    s.push_back(word[i]);
    if (pts[i]) s.push_back('-');
  }
  return s;
}
