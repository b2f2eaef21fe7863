// Writes book containers: the book builder and the tests' crafted fixtures.
//
// Usage:
//   TBookContent book;
//   TBookHeader::SetShortText(book.Header.Title, "A Title");
//   book.Header.ViewWidth = 600; ...                     // geometry, images, flags
//   book.Entries = {{"locale", EncodeLocale({"dlg_ok"}, {"Ok"})}};
//   book.Images.push_back(serialisedImageRecord);         // stored image records
//   book.Anchors.push_back({"chapter1", 3});
//   book.Pages.push_back(pageStoredForm);                 // uncompressed; packed here
//   book.Styles.push_back(serialisedStyleRecord);
//   std::string container = WriteBook(book);
//
// The writer adds the reserved last page record itself, so Pages holds only
// the pages a reader shows. Fields left alone keep the values of
// DefaultHeader(): no cover, no background, zero margins.
#pragma once

#include "bookdata/anchorz.h"
#include "bookdata/container.h"
#include "bookdata/myclasses.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TBookContent {
  TBookHeader Header = DefaultHeader();
  std::vector<std::pair<std::string, std::string>> Entries; // stored in this order
  std::vector<std::string> Images;                          // serialised image records
  std::vector<TAnchor> Anchors;
  std::vector<std::string> Pages;  // each page's stored form before compression
  std::vector<std::string> Styles; // serialised style records
  std::string ReservedPage;        // stored form of the reserved last page record
  int32_t Padding = 0;             // zero bytes after the style block

  static TBookHeader DefaultHeader();
};

std::string WriteBook(const TBookContent &book);

// Little-endian building blocks.
void AppendInt(std::string &out, int32_t value);
void AppendByte(std::string &out, uint8_t value);
void AppendWord(std::string &out, uint16_t value);
void AppendString(std::string &out, const std::string &bytes); // int32 length + bytes
// int32 length c + c bytes of PackBlock(bytes).
void AppendBlock(std::string &out, const std::string &bytes);

// Stored forms of the list and table types.
std::string EncodeStrings(const strings &list);
std::string EncodeTable(const ttable &table);
// The entry table from (name, value) pairs: columns "name" and "value".
std::string EncodeEntries(const std::vector<std::pair<std::string, std::string>> &entries);
// The "locale" value: one bzip2 stream of the key list followed by the text list.
std::string EncodeLocale(const strings &keys, const strings &texts);
