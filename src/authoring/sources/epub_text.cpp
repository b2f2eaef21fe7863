/*
 * Chooses hyphenation patterns for a language tag, and rewrites UTF-8 text so that what is left
 * fits one code page. TCodePageFilter::Filter decodes each character, drops what is malformed or
 * invisible, keeps what InCodePage finds, and asks StandIn for a replacement otherwise. The output
 * is still UTF-8; only its repertoire is limited. The set of characters already warned about lives
 * in the filter object, so it spans calls to Filter.
 */
#include "authoring/sources/epub_text.h"
#include "authoring/typesetting/build_hyphenate.h"

#include "authoring/common/build_codepage.h"

#include <cstdio>
#include <map>
#include <sys/stat.h>

namespace {

// Runs FromCodePage backwards by trying the upper 128 bytes in turn, since only that direction is
// at hand here. ASCII returns before the scan.
bool InCodePage(uint32_t cp, int codepage) {
  if (cp < 0x80) return true;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (FromCodePage(static_cast<uint8_t>(b), codepage) == cp) return true;
  return false;
}

// Base letters of U+00C0..U+017F, for books whose code page lacks the accent.
const char LatinBase[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty"
                         "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNn"
                         "OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

std::string StandIn(uint32_t cp) {
  static const std::map<uint32_t, std::string> table = {
      {0x2018, "'"},   {0x2019, "'"},   {0x201A, ","},   {0x201B, "'"},  {0x201C, "\""}, {0x201D, "\""},
      {0x201E, "\""},  {0x201F, "\""},  {0x2039, "<"},   {0x203A, ">"},  {0x00AB, "\""}, {0x00BB, "\""},
      {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},  {0x2014, "--"}, {0x2015, "--"},
      {0x2212, "-"},   {0x2026, "..."}, {0x2022, "*"},   {0x00B7, "."},  {0x2032, "'"},  {0x2033, "\""},
      {0x00A0, " "},   {0x2002, " "},   {0x2003, " "},   {0x2009, " "},  {0x200A, " "},  {0x202F, " "},
      {0x2007, " "},   {0x2008, " "},   {0x2000, " "},   {0x2001, " "},  {0x2004, " "},  {0x2005, " "},
      {0x2006, " "},   {0x205F, " "},   {0x3000, " "},   {0x00B4, "'"},   {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x2122, "TM"}, {0x20AC, "EUR"},
      {0xFB00, "ff"},  {0xFB01, "fi"},  {0xFB02, "fl"},  {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0x00BD, "1/2"},
      {0x00BC, "1/4"}, {0x00BE, "3/4"}, {0x00D7, "x"},   {0x2192, "->"}, {0x2190, "<-"}, {0x00B0, " deg"},
      {0x2116, "No."}, {0x00A7, "S"},   {0x00B6, "P"},   {0x2020, "+"},  {0x2021, "++"}, {0x02BC, "'"},
      {0x02C6, "^"},   {0x02DC, "~"},   {0x0152, "OE"},  {0x0153, "oe"}, {0x00C6, "AE"}, {0x00E6, "ae"},
      {0x00DF, "ss"},  {0x0132, "IJ"},  {0x0133, "ij"},  {0x0401, "E"},  {0x0451, "e"},
  };
  auto it = table.find(cp);
  if (it != table.end()) return it->second;
  // LatinBase is indexed by distance from U+00C0, one letter per code point: U+00E9 is index 41,
  // an "e". Adding or removing a letter shifts all those after it. The "- 1" leaves out the
  // terminating zero.
  if (cp >= 0xC0 && cp <= 0x17F && cp - 0xC0 < sizeof LatinBase - 1) {
    char c = LatinBase[cp - 0xC0];
    // "x" and "/" hold the places of the multiplication and division signs, which have no base
    // letter.
    if (c != 'x' && c != '/') return std::string(1, c);
  }
  return "";
}

} // namespace

std::string HyphenationForLanguage(const std::string &language) {
  std::string primary = PrimaryLanguage(language);
  if (primary.empty()) return "";
  std::string region;
  // Takes at most two characters after the first separator, so "en-gb" gives "GB", while
  // "sr-Latn-RS" gives "LA" and finds its country through the table below.
  size_t cut = language.find_first_of("-_");
  if (cut != std::string::npos)
    for (char c : language.substr(cut + 1, 2)) region.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  // The usual country of a language when the tag names none.
  static const std::map<std::string, std::string> usual = {
      {"en", "US"}, {"de", "DE"}, {"fr", "FR"}, {"es", "ES"}, {"it", "IT"}, {"pt", "PT"}, {"nl", "NL"},
      {"da", "DK"}, {"sv", "SE"}, {"nb", "NO"}, {"nn", "NO"}, {"ru", "RU"}, {"uk", "UA"}, {"pl", "PL"},
      {"cs", "CZ"}, {"sk", "SK"}, {"hu", "HU"}, {"hr", "HR"}, {"sl", "SI"}, {"ro", "RO"}, {"el", "GR"},
      {"lt", "LT"}, {"lv", "LV"}, {"bg", "BG"}, {"ca", "ES"}, {"gl", "ES"}, {"is", "IS"}, {"af", "ZA"},
      {"id", "ID"}, {"be", "BY"}, {"sr", "RS"}};
  // From most to least specific: "en-GB" tries en_GB, then en_US, then en. The first one with a
  // dictionary file wins.
  std::vector<std::string> tries;
  if (region.size() == 2) tries.push_back(primary + "_" + region);
  auto it = usual.find(primary);
  if (it != usual.end()) tries.push_back(primary + "_" + it->second);
  tries.push_back(primary);
  for (const std::string &name : tries) {
    // The name becomes part of a file path, so anything but ASCII letters and "_" rules it out;
    // "es-419" gives es_41, which is skipped, and es_ES is tried next.
    bool plain = true;
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) plain = false;
    if (!plain) continue;
    struct stat st;
    if (stat(("/usr/share/hyphen/hyph_" + name + ".dic").c_str(), &st) == 0) return name;
  }
  // TeX's patterns, converted when the book is built (Turkish).
  if (!TexPatternsPath(primary).empty()) return primary;
  return "";
}

std::string TCodePageFilter::Filter(const std::string &utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    uint32_t cp;
    int len;
    if (c < 0x80) cp = c, len = 1;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, len = 4;
    else {
      // A continuation byte with no lead, or a byte that cannot start a sequence: skip just that
      // one.
      ++i;
      continue;
    }
    // A sequence cut short by the end of the text ends the loop, before the bytes past the end
    // would be read.
    if (i + len > n) break;
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: E2 80 99 goes 0x02, 0x80, 0x2019.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Besides bad continuation bytes, this refuses overlong forms (C1 81 for "A"), surrogates and
    // values past U+10FFFF. Only the lead byte is skipped, so in C3 41 the "A" is read again and
    // kept.
    if (!ok || (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      ++i;
      continue;
    }
    i += len;
    // Must come before the control test below, which would drop them; a carriage return does get
    // dropped there.
    if (cp == '\n' || cp == '\t') {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    // Invisible marks, variation selectors and controls have no place on a page.
    if (cp < 32 || cp == 127 || (cp >= 0x80 && cp < 0xA0) || cp == 0xFEFF || cp == 0x200B || cp == 0x200C ||
        cp == 0x200D || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x00AD)
      if (!(cp == 0x00AD && InCodePage(cp, Codepage))) continue;
    if (InCodePage(cp, Codepage)) {
      AppendUtf8(out, cp);
      continue;
    }
    std::string sub = StandIn(cp);
    // A stand-in that is itself outside the code page (rare) falls back to "?".
    for (unsigned char s : sub)
      if (s >= 0x80) sub = "?";
    if (sub.empty()) sub = "?";
    // insert reports true only the first time, so a repeated character is replaced again but not
    // logged again.
    if (Warned.insert(cp).second) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      std::string shown;
      AppendUtf8(shown, cp);
      Log.WarnHere(std::string("character ") + name + " (\"" + shown + "\") is not in code page " +
               std::to_string(Codepage) + "; shown as \"" + sub + "\"");
    }
    out += sub;
  }
  return out;
}
