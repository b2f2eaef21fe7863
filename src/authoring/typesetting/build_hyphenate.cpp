#include "authoring/typesetting/build_hyphenate.h"

#include "authoring/common/build_common.h"
#include "authoring/common/build_settings.h"

#include "base/codepages.h"
#include "base/errors.h"
#include "base/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/stat.h>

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

// The largest pattern file read (the largest Debian ships is about 1 MiB).
constexpr int64_t MaxPatternBytes = 64ll << 20;

struct THyphenator::TDict {
  HyphenDict *Patterns = nullptr;
  iconv_t ToDict = reinterpret_cast<iconv_t>(-1); // UTF-32 to the dictionary's character set
  locale_t Letters = nullptr;                     // for lower case beyond ASCII
  bool FoldYo = false;                            // patterns without "ё": look it up as "е"
  ~TDict() {
    if (Patterns) hnj_hyphen_free(Patterns);
    if (ToDict != reinterpret_cast<iconv_t>(-1)) iconv_close(ToDict);
    if (Letters) freelocale(Letters);
  }
};

// One character in the dictionary's set ("" when it has none).
static std::string FromUtf32(iconv_t to, char32_t u) {
  char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF), 0};
  char buf[8];
  char *inp = in, *outp = buf;
  size_t inLeft = 4, outLeft = sizeof buf;
  iconv(to, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return "";
  return std::string(buf, static_cast<size_t>(outp - buf));
}

// Whether any pattern of any level holds the bytes: a run of transitions
// spelling them.
static bool HasPath(const HyphenDict &first, const std::string &bytes) {
  for (const HyphenDict *d = &first; d; d = d->nextlevel)
    for (int s = 0; s < d->num_states; ++s) {
      int at = s;
      size_t i = 0;
      for (; i < bytes.size(); ++i) {
        const HyphenState &st = d->states[at];
        int next = -1;
        for (int t = 0; t < st.num_trans; ++t)
          if (st.trans[t].ch == bytes[i]) next = st.trans[t].new_state;
        if (next < 0) break;
        at = next;
      }
      if (i == bytes.size()) return true;
    }
  return false;
}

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
  // Russian patterns are written without "ё" (a word with it would lose
  // every break around it); Belarusian ones have it and keep it.
  std::string yo = FromUtf32(dict->ToDict, U'\u0451');
  dict->FoldYo = !yo.empty() && !HasPath(*dict->Patterns, yo);
  return dict;
}

// Where TeX's patterns of a language stand: as texlive-lang-european
// installs them, or as scripts/setup.sh takes them out of that package.
std::string TexPatternsPath(const std::string &language) {
  std::string lang;
  for (char c : language) {
    if (c == '_' || c == '-') break;
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (lang.empty()) return "";
  for (const char *dir : {"/usr/share/texlive/texmf-dist/tex/generic/hyph-utf8/patterns/txt/",
                          "/usr/local/share/hyph-utf8/patterns/txt/"}) {
    std::string path = std::string(dir) + "hyph-" + lang + ".pat.txt";
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

// TeX's patterns ("2e2cek." one a line or apart by spaces, UTF-8) as a
// libhyphen dictionary. libhyphen's machine reads a pattern's numbers only
// where they are written, so each pattern takes in the numbers of every
// pattern inside it, as libhyphen's substrings.pl does.
std::string TexPatternsToDictionary(const std::string &patterns, int leftMin, int rightMin) {
  struct TPattern {
    std::vector<std::string> Letters; // UTF-8 characters, "." for a word's edge
    std::vector<int> Digits;          // Letters.size() + 1 places
  };
  std::vector<TPattern> all;
  std::map<std::string, size_t> byLetters;
  // "%" starts a comment to the end of its line.
  std::string text;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i] == '%') {
      while (i < patterns.size() && patterns[i] != '\n') ++i;
      text.push_back('\n');
      continue;
    }
    text.push_back(patterns[i]);
  }
  const std::string &source = text;
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find_first_of(" \t\r\n", at);
    if (end == std::string::npos) end = source.size();
    std::string word = source.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    TPattern p;
    p.Digits.push_back(0);
    for (size_t i = 0; i < word.size();) {
      unsigned char c = static_cast<unsigned char>(word[i]);
      if (c >= '0' && c <= '9') {
        p.Digits.back() = c - '0';
        ++i;
        continue;
      }
      size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
      p.Letters.push_back(word.substr(i, len));
      p.Digits.push_back(0);
      i += len;
    }
    if (p.Letters.empty()) continue;
    std::string key;
    for (auto &l : p.Letters) key += l;
    auto known = byLetters.find(key);
    if (known != byLetters.end()) {
      for (size_t k = 0; k < p.Digits.size(); ++k)
        all[known->second].Digits[k] = std::max(all[known->second].Digits[k], p.Digits[k]);
      continue;
    }
    byLetters[key] = all.size();
    all.push_back(std::move(p));
  }
  std::string out = "UTF-8\nLEFTHYPHENMIN " + std::to_string(leftMin) + "\nRIGHTHYPHENMIN " + std::to_string(rightMin) + "\n";
  for (TPattern &p : all) {
    std::vector<int> digits = p.Digits;
    const size_t n = p.Letters.size();
    for (size_t a = 0; a < n; ++a) {
      std::string key;
      for (size_t b = a; b < n; ++b) {
        key += p.Letters[b];
        if (a == 0 && b + 1 == n) continue; // itself
        auto inner = byLetters.find(key);
        if (inner == byLetters.end()) continue;
        const std::vector<int> &d = all[inner->second].Digits;
        for (size_t k = 0; k < d.size(); ++k) digits[a + k] = std::max(digits[a + k], d[k]);
      }
    }
    for (size_t k = 0; k < n; ++k) {
      if (digits[k]) out += std::to_string(digits[k]);
      out += p.Letters[k];
    }
    if (digits[n]) out += std::to_string(digits[n]);
    out += "\n";
  }
  return out;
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
  if (lang == "tr") return "texlive-lang-european"; // TeX's patterns, converted when a book is built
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
  FILE *file = nullptr;
  try {
    file = OpenRegularFile(path, "rb");
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && st.st_size > MaxPatternBytes) {
      std::fclose(file);
      throw EIOError(path + " is larger than " + std::to_string(MaxPatternBytes >> 20) + " MiB", EFBIG);
    }
  } catch (const EIOError &e) {
    if (e.Code != ENOENT) throw BuildError(path + ": the hyphenation patterns cannot be read (" + e.what() + ")");
  }
  if (!file) {
    // No libhyphen dictionary: TeX's patterns of the language (Turkish has
    // only those in Debian), converted here.
    std::string tex = TexPatternsPath(language);
    if (!tex.empty()) {
      std::string dictionary = TexPatternsToDictionary(ReadSourceFile(tex, tex, 4u << 20));
      FILE *memory = fmemopen(dictionary.data(), dictionary.size(), "rb");
      if (!memory) throw BuildError(tex + ": cannot be read");
      Dict = LoadDict(memory, tex);
      return;
    }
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
    if (u == U'\u0451' && Dict->FoldYo) u = U'\u0435';
    std::string letter = FromUtf32(Dict->ToDict, u);
    if (letter.empty()) return out; // a letter the patterns cannot hold: no breaks in this word
    encoded += letter;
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
