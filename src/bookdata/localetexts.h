// The interface texts a book carries in its "locale" entry: button captions,
// titles and messages of the reader's own windows, looked up by name.
#pragma once

#include "bookdata/myclasses.h"

#include <string>

// Keys as stored ("group_name"), the same without the group ("name"), and
// the texts, all of the same length.
struct TTextTable {
  strings Keys;
  strings ShortKeys;
  strings Texts;
};

// The process-wide table, empty until a book is loaded.
TTextTable &InterfaceTexts();

// Unpacks the "locale" value (one bzip2 stream: a key list, then a text
// list) and replaces the table. An empty value is a range error.
void LoadTexts(const std::string &value);

// The text of group_name (name lower-cased), else of the first key whose
// part after the first "_" is the name; empty when neither exists.
std::string Translate(const std::string &name, const std::string &group = std::string());
