/*
 * Builds a whole book container in memory: header, entry table, picture block, anchor block, page
 * table, page records, style block and padding, in that order. The Append functions add
 * little-endian numbers and length-prefixed bytes to a buffer, the Encode functions combine them
 * into lists and tables, and WriteBook joins the parts. Page offsets count from the container's
 * first byte, so all that precedes the page table must be written before they are worked out.
 */
#include "authoring/output/bookwriter.h"

#include "base/bzblock.h"
#include "base/errors.h"
#include "base/parallel.h"

#include <cstring>

// memset also clears padding bytes between the fields. WriteBook copies the header out as raw
// memory, so stray bytes would otherwise end up in the book.
TBookHeader TBookContent::DefaultHeader() {
  TBookHeader h;
  std::memset(&h, 0, sizeof h);
  h.CoverImage = -1;
  h.BackgroundImage = -1;
  return h;
}

void AppendInt(std::string &out, int32_t value) {
  // Unsigned, so that the shifts are well defined for negative values too; -1 is stored as four FF
  // bytes.
  uint32_t v = static_cast<uint32_t>(value);
  char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void AppendByte(std::string &out, uint8_t value) { out.push_back(static_cast<char>(value)); }

void AppendWord(std::string &out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void AppendString(std::string &out, const std::string &bytes) {
  AppendInt(out, CheckedCast<int32_t>(bytes.size(), "string length"));
  out += bytes;
}

void AppendBlock(std::string &out, const std::string &bytes) { AppendString(out, PackBlock(bytes)); }

std::string EncodeStrings(const strings &list) {
  std::string out;
  AppendInt(out, CheckedCast<int32_t>(list.size(), "string count"));
  for (const std::string &s : list) AppendString(out, s);
  return out;
}

std::string EncodeTable(const ttable &table) {
  std::string out = EncodeStrings(table.Names);
  AppendInt(out, CheckedCast<int32_t>(table.Columns.size(), "column count"));
  for (const strings &column : table.Columns) out += EncodeStrings(column);
  return out;
}

std::string EncodeEntries(const std::vector<std::pair<std::string, std::string>> &entries) {
  ttable t;
  InitTable(t, {"value"});
  for (const auto &[name, value] : entries) {
    t.Columns[0].push_back(name); // duplicates kept: the reader takes the first
    t.Columns[1].push_back(value);
  }
  return EncodeTable(t);
}

std::string EncodeLocale(const strings &keys, const strings &texts) {
  return PackBlock(EncodeStrings(keys) + EncodeStrings(texts));
}

std::string WriteBook(const TBookContent &book) {
  std::string out(reinterpret_cast<const char *>(&book.Header), sizeof book.Header);
  AppendString(out, EncodeEntries(book.Entries));

  std::string images;
  AppendInt(images, CheckedCast<int32_t>(book.Images.size(), "image count"));
  for (const std::string &record : book.Images) images += record;
  AppendBlock(out, images);

  std::string anchors;
  AppendInt(anchors, CheckedCast<int32_t>(book.Anchors.size(), "anchor count"));
  for (const TAnchor &a : book.Anchors) {
    AppendString(anchors, a.Name);
    AppendInt(anchors, a.Page);
  }
  AppendBlock(out, anchors);

  // Page records: the book's pages, then the reserved last one.
  // Compressing them is most of a build's time; each record is packed on its own.
  std::vector<std::string> records(book.Pages.size() + 1);
  // Each call writes only its own slot, so no lock is needed and the page order is kept. The last
  // index takes the reserved page.
  ParallelFor(records.size(), [&](size_t i) {
    records[i] = PackBlock(i < book.Pages.size() ? book.Pages[i] : book.ReservedPage);
  });

  int32_t p = CheckedCast<int32_t>(records.size(), "page count");
  // The first record starts after the count and p offsets of 4 bytes each: with 1000 bytes written
  // and p = 3, at 1016.
  int64_t offset = static_cast<int64_t>(out.size()) + 4 + 4 * static_cast<int64_t>(p);
  AppendInt(out, p);
  for (const std::string &r : records) {
    AppendInt(out, CheckedCast<int32_t>(offset, "page offset"));
    // Must match the loop below: flag byte, payload length, string length, data. A packed record
    // of 100 bytes takes 109, and its payload length is 104.
    offset += 1 + 4 + 4 + static_cast<int64_t>(r.size());
  }
  for (const std::string &r : records) {
    AppendByte(out, 0);
    AppendInt(out, CheckedCast<int32_t>(4 + r.size(), "page payload length"));
    AppendString(out, r);
  }

  std::string styles;
  AppendInt(styles, CheckedCast<int32_t>(book.Styles.size(), "style count"));
  for (const std::string &record : book.Styles) styles += record;
  AppendBlock(out, styles);

  out.append(static_cast<size_t>(book.Padding > 0 ? book.Padding : 0), '\0');
  if (out.size() > INT32_MAX) throw ERangeError("container larger than 2 GiB");
  return out;
}
