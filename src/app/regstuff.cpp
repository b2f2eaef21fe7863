/*
 * Stores and fetches the reader's small text settings under the current user's registry key.
 * Reading and writing build their key path and value name through the same cleaning, so a setting
 * written under an awkward title is found again under that title. Values are stored with their
 * closing NUL, which reading takes off. Registry errors end quietly: a read gives "" and a write
 * returns.
 */
#include "app/regstuff.h"

#include "base/errors.h"
#include "platform/win32.h"

#include <vector>

namespace {

bool AllowedInKeyName(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The Cyrillic letters of code page 1251.
  if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;
  switch (c) {
  case '\\': case '~': case '!': case '#': case '$': case '%': case '^': case '&': case '*':
  case '(': case ')': case '_': case '+': case '|': case '/': case '@': case '.':
    return true;
  default:
    return false;
  }
}

// Closes the key when the scope ends.
struct TRegKey {
  HKEY Key = nullptr;
  TRegKey() = default;
  // A copy would close the same handle twice.
  TRegKey(const TRegKey &) = delete;
  TRegKey &operator=(const TRegKey &) = delete;
  ~TRegKey() {
    if (Key) RegCloseKey(Key);
  }
};

// An empty sub-key gives the root itself, without a trailing backslash.
std::string KeyPath(const char *root, const std::string &subKey) {
  std::string s = CleanKeyName(subKey);
  std::string path = root;
  if (!s.empty()) path += "\\" + s;
  return path;
}

} // namespace

// "War: Part-1" becomes "War Part 1": the colon turns into a space and swallows the one after it.
// A single space at either end is kept.
std::string CleanKeyName(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const char c = AllowedInKeyName(static_cast<unsigned char>(ch)) ? ch : ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

std::string ReadSetting(const std::string &subKey, const std::string &name) {
  const std::string path = KeyPath("SOFTWARE\\Quorlin", subKey);
  const std::string n = CleanKeyName(name);
  TRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key.Key) != ERROR_SUCCESS) return "";
  std::vector<unsigned char> buffer(ReadSettingLimit);
  DWORD type = 0;
  // In: the room in the buffer; out: the number of bytes stored. Longer data makes the query fail,
  // and the setting reads as "".
  DWORD size = ReadSettingLimit;
  if (RegQueryValueExA(key.Key, n.c_str(), nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) return "";
  if (size > ReadSettingLimit) return "";
  std::string value(reinterpret_cast<const char *>(buffer.data()), size);
  if (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

void WriteSetting(const std::string &subKey, const std::string &name, const std::string &value) {
  if (value.empty()) throw ERangeError("empty setting value for \"" + name + "\"");
  const std::string path = KeyPath("Software\\Quorlin", subKey);
  const std::string n = CleanKeyName(name);
  TRegKey key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key.Key) != ERROR_SUCCESS) return;
  // The closing NUL is counted: "12" is stored as 3 bytes.
  const DWORD size = CheckedCast<DWORD>(value.size() + 1, "setting length");
  RegSetValueExA(key.Key, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()), size);
}

// The backslash is an allowed character, so the separators survive when KeyPath cleans the result
// again.
std::string BookKey(const std::string &title, const std::string &edition) {
  return "Books\\" + CleanKeyName(title) + "\\" + CleanKeyName(edition);
}
