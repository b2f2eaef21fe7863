/*
 * Unpacks a book's text table into one process-wide store and looks texts up by lower-cased name,
 * first with the group and then without it.
 */
#include "bookdata/localetexts.h"

#include "base/bzblock.h"
#include "base/errors.h"

TTextTable &InterfaceTexts() {
  static TTextTable table;
  return table;
}

void LoadTexts(const std::string &value) {
  if (value.empty()) throw ERangeError("the book's \"locale\" entry is missing or empty");
  std::string bytes = UnpackString(value, kMaxUnpackedSize, "the \"locale\" entry");
  TTextTable table;
  // DecodeStrings removes what it has read from bytes, so the keys must be taken before the texts.
  table.Keys = DecodeStrings(bytes);
  table.Texts = DecodeStrings(bytes);
  table.ShortKeys.reserve(table.Keys.size());
  for (const std::string &key : table.Keys) {
    // "menu_go_back" gives "go_back"; a key without an underscore stands whole.
    size_t bar = key.find('_');
    table.ShortKeys.push_back(bar == std::string::npos ? key : key.substr(bar + 1));
  }
  // Replaced after decoding has succeeded; an exception leaves the old table in place.
  InterfaceTexts() = std::move(table);
}

std::string Translate(const std::string &name, const std::string &group) {
  const TTextTable &table = InterfaceTexts();
  std::string lower = ToLowerAscii(name);
  std::string key = group.empty() ? lower : group + "_" + lower;
  int32_t at = FindString(key, table.Keys, true, true);
  if (at < 0) at = FindString(lower, table.ShortKeys, true, true);
  if (at < 0) return std::string();
  // Keys without texts (a damaged table) are a range error here.
  return CheckedAt(table.Texts, at, "interface text");
}
