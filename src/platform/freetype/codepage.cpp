#include "platform/freetype/codepage.h"

#include "base/codepages.h"
#include "base/environment.h"
#include "base/text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace qplat {

namespace {

int ParseCodePage(const char *text) {
  if (text == nullptr) return 0;
  std::string s = AsciiLower(text);
  for (const char *prefix : {"windows-", "cp"}) {
    size_t n = std::strlen(prefix);
    if (s.compare(0, n, prefix) == 0) {
      s.erase(0, n);
      break;
    }
  }
  if (s.size() != 4) return 0;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return IsKnownCodePage(value) ? value : 0;
}

int CachedCodePage = 0;

// As Windows takes its code page from the system's locale: the language of
// the locale that sets the character type (LC_ALL, else LC_CTYPE, else LANG).
int CodePageOfLocale() {
  for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return CodePageOfLanguage(value);
  }
  return 1252;
}

} // namespace

bool IsKnownCodePage(int codepage) { return IsWindowsCodePage(codepage); }

int ProcessCodePage() {
  if (CachedCodePage == 0) {
    int cp = ParseCodePage(EnvValue(TEnvVar::CodePage).c_str());
    CachedCodePage = cp != 0 ? cp : CodePageOfLocale();
  }
  return CachedCodePage;
}

void ResetProcessCodePage() { CachedCodePage = 0; }

int CodePageOfCharset(uint8_t charset) {
  switch (charset) {
  case 238: return 1250; // EASTEUROPE_CHARSET
  case 204: return 1251; // RUSSIAN_CHARSET
  case 161: return 1253; // GREEK_CHARSET
  case 162: return 1254; // TURKISH_CHARSET
  case 177: return 1255; // HEBREW_CHARSET
  case 178: return 1256; // ARABIC_CHARSET
  case 186: return 1257; // BALTIC_CHARSET
  case 163: return 1258; // VIETNAMESE_CHARSET
  case 0: return 1252;   // ANSI_CHARSET is Western whatever the system's code page
  default: return ProcessCodePage(); // DEFAULT and the rest
  }
}

uint8_t CharsetOfCodePage(int codepage) {
  uint8_t charset = CharsetOfWindowsCodePage(codepage);
  return charset == 1 ? 0 : charset; // tmCharSet never reports DEFAULT
}

char32_t ByteToUnicode(int codepage, uint8_t byte) { return CodePageChar(codepage, byte); }

std::string AnsiToUtf8(std::string_view text) { return CodePageToUtf8(ProcessCodePage(), text); }

} // namespace qplat
