#include "build_locale.h"

#include "authoring/bookwriter.h"
#include "bookdata/myclasses.h"
#include "build_codepage.h"
#include "build_common.h"

namespace {

// Every name the reader asks for, in English. The reader looks names up
// without a group (short keys), so the groups only sort the table.
std::vector<std::pair<std::string, std::string>> Defaults(const TBookSettings &s) {
  return {
      {"reader_information", "Information"},
      {"reader_publisher", "Publisher"},
      {"reader_about", "About"},
      {"buttons_ok", "Ok"},
      {"buttons_continue", "Continue"},
      {"reader_theend", "THE END"},
      {"reader_congratulations",
       "This is your first book in Quorlin.\r\n"
       "Move the mouse over the page to reveal the hidden buttons.\r\n"
       "This message will not appear again.\r\n"
       "Thank you for reading!"},
      {"reader_congratulations2", "Congratulations!"},
      {"printing_printingdocumenttitle", s.Title.empty() ? std::string("Book") : s.Title},
      {"printing_printingcompleted", "Printing completed."},
      {"printing_printingfailed", "Printing failed."},
      // Enter, Y and N choose the one button of a message (Ok or Continue).
      {"WasPresses_enter", "OK:CONTINUE:"},
      {"WasPresses_y", "OK:CONTINUE:"},
      {"WasPresses_n", "OK:CONTINUE:"},
  };
}

int LineOfKey(const std::string &text, const std::string &key) {
  int line = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string l = TrimSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (l.rfind(key, 0) == 0) return line;
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
  return 0;
}

} // namespace

std::vector<std::pair<std::string, std::string>> LocaleTexts(const TBookSettings &s) {
  if (s.LocaleFile.empty()) return Defaults(s);
  std::string shown = s.SourceDir + "/" + s.LocaleFile;
  CheckInsideBookFolder(s.SourceDir, s.LocaleFile, s.SettingsFile, 0);
  return LocaleTextsFrom(s, ReadSourceFile(shown, shown), shown);
}

std::vector<std::pair<std::string, std::string>> LocaleTextsFrom(const TBookSettings &s, const std::string &text,
                                                                  const std::string &shown) {
  auto table = Defaults(s);
  ttable t;
  ParseSettings(text, t);
  for (int32_t r = 0; r < RowCount(t); ++r) {
    std::string key = t.Columns[0][r];
    if (!key.empty() && key[0] == '#') continue;
    int line = LineOfKey(text, key);
    size_t us = key.find('_');
    if (us == std::string::npos || us == 0 || us + 1 == key.size())
      throw BuildError(shown, line, "\"" + key + "\" is not a group_name key");
    // The reader lower-cases the names it asks for, never the group.
    key = key.substr(0, us + 1) + ToLowerAscii(key.substr(us + 1));
    std::string value = ToCodePage(t.Columns[1][r], s.Codepage, shown, line);
    // "\n" in a text is a line break (carriage return, line feed).
    ReplaceAll("\\n", "\r\n", value);
    // A name the defaults hold under another group is replaced there too,
    // since the reader finds the first key of any group with that name.
    std::string name = key.substr(us + 1);
    bool replaced = false;
    for (auto &kv : table) {
      size_t u = kv.first.find('_');
      if (kv.first == key || (u != std::string::npos && kv.first.substr(u + 1) == name)) {
        kv = {key, value};
        replaced = true;
      }
    }
    if (!replaced) table.push_back({key, value});
  }
  return table;
}

std::string LocaleEntry(const TBookSettings &s) {
  strings keys, texts;
  for (auto &kv : LocaleTexts(s)) {
    keys.push_back(kv.first);
    texts.push_back(kv.second);
  }
  return EncodeLocale(keys, texts);
}
