// quorlin-book info: what a book container holds, for people and for scripts.
#include "cmd_info.h"
#include "command.h"
#include "programfile.h"

#include "bookdata/anchorz.h"
#include "bookdata/bookclass.h"
#include "bookdata/features.h"
#include "base/codepages.h"
#include "base/errors.h"
#include "bookdata/loading.h"
#include "bookdata/peresource.h"
#include "render/bookstyle.h"
#include "render/imageclass.h"

#include <cstdio>
#include <memory>

namespace {
// Shared by ShownText and JsonString, which take no book: they decode with the code page of the
// book opened last, so OpenBookForTool has to run before them.
int BookTextCodePage = 1252;
} // namespace

std::string ReadBookBytes(const std::string &path) {
  std::string bytes = ReadWholeFile(path);
  // A reader program that carries a book stands for its book.
  std::string carried;
  // Anything BookFromProgram does not recognise is returned unchanged; whether it really is a book
  // shows only when it is loaded.
  if (BookFromProgram(bytes, carried)) return carried;
  return bytes;
}

void OpenBookForTool(TBook &book, const std::string &path) {
  std::string bytes = ReadBookBytes(path);
  // The size must fit a signed 32-bit number: 2147483647 bytes pass, one more is refused.
  if (bytes.size() > INT32_MAX) throw ERangeError(path + " is larger than 2 GiB");
  // As the reader: pages are read when they are asked for, so one damaged
  // page record fails only the commands that read it ("check" reads them all).
  LoadBookFrom(book, std::make_unique<TMemFile>(std::move(bytes)));
  // Only known after loading, as it is looked up in the book's entries. 0 means none is recorded.
  int codepage = BookCodePage(book.Entries);
  BookTextCodePage = codepage ? codepage : 1252;
}

int ShownCodePage() { return BookTextCodePage; }

std::string ShownText(const std::string &bytes) { return CodePageToUtf8(BookTextCodePage, bytes); }

std::string JsonString(const std::string &bytes) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : bytes) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) {
      unsigned code = static_cast<unsigned>(CodePageChar(BookTextCodePage, c));
      std::snprintf(buf, sizeof buf, "\\u%04X", code);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out + "\"";
}

namespace {

// Takes 64 bits so that both signed and unsigned 32-bit fields keep their value.
std::string Int(int64_t v) { return std::to_string(v); }

// Builds an object as text, with the keys in the order they are added. Add quotes the key but puts
// in the value as it stands, so strings must go through JsonString first. Repeated keys are not
// noticed.
struct TJsonObject {
  std::string Text = "{";
  void Add(const std::string &key, const std::string &json) {
    // Longer than the opening brace means a member is already there and needs a comma after it.
    if (Text.size() > 1) Text += ", ";
    Text += JsonString(key) + ": " + json;
  }
  std::string Done() const { return Text + "}"; }
};

// The items must already be JSON; an empty list gives "[]".
std::string List(const std::vector<std::string> &items) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); i++) s += (i ? ", " : "") + items[i];
  return s + "]";
}

std::string StyleJson(int32_t position) {
  TStyle &s = StyleAt(position);
  TJsonObject font;
  font.Add("name", JsonString(s.Font.Name()));
  font.Add("flags", Int(s.Font.Flags));
  font.Add("size", Int(s.Font.Size));
  font.Add("color", Int(s.Font.Color));
  font.Add("name_sum", Int(s.Font.NameSum));
  TJsonObject o;
  o.Add("kind", Int(s.Kind));
  o.Add("font", font.Done());
  o.Add("link", JsonString(s.Link));
  return o.Done();
}

// Header and entries come from the book passed in, but images, anchors and styles come from calls
// that take no book, so the book must have been loaded before this runs. Renaming a key breaks the
// scripts that read it.
std::string InfoJson(const TBook &book) {
  const TBookHeader &h = book.Header;
  TJsonObject o;
  o.Add("title", JsonString(h.TitleText()));
  o.Add("author", JsonString(h.AuthorText()));
  o.Add("publisher", JsonString(h.PublisherText()));
  o.Add("edition", JsonString(h.EditionText()));
  o.Add("view_width", Int(h.ViewWidth));
  o.Add("view_height", Int(h.ViewHeight));
  o.Add("left_margin", Int(h.LeftMargin));
  o.Add("top_margin", Int(h.TopMargin));
  o.Add("right_offset", Int(h.RightOffset));
  o.Add("bottom_band", Int(h.BottomBand));
  o.Add("cover_image", Int(h.CoverImage));
  o.Add("background_image", Int(h.BackgroundImage));
  o.Add("digit_base", Int(h.DigitBase));
  o.Add("image_level", Int(h.ImageLevel));
  o.Add("key_color", Int(h.KeyColorPixel()));
  o.Add("print_button", Int(h.PrintButton));
  o.Add("first_spread_page", Int(h.FirstSpreadPage));
  o.Add("divider_line", Int(h.DividerLine));
  o.Add("divider_colour", Int(h.DividerColour));
  o.Add("hide_information", Int(h.HideInformation));
  o.Add("column_width", Int(h.ColumnWidth()));
  // A real JSON boolean, unlike print_button, divider_line and hide_information, which are given
  // as their stored numbers.
  o.Add("two_page", h.IsTwoPage() ? "true" : "false");
  o.Add("pages", Int(book.PageCount()));
  // Gives 0 when the book records no code page, although the strings here are then read as 1252.
  o.Add("codepage", Int(BookCodePage(book.Entries)));
  o.Add("reader_features", JsonString(FormatReaderFeatures(ReaderFeaturesOf(book.Entries))));

  std::vector<std::string> entries;
  // Walks a copy, because NextRow moves the table's cursor and the book is const. The reset makes
  // the walk start at the first row.
  ttable table = book.Entries;
  ResetCursor(table);
  while (NextRow(table)) entries.push_back(JsonString(CurrentName(table)));
  o.Add("entries", List(entries));

  std::vector<std::string> images;
  // The images carry no number of their own: the place in the array, from 0, is the index. The
  // same holds for styles.
  for (int32_t i = 0; i < ImageCount(); i++) {
    TImageItem &image = ImageAt(i);
    TJsonObject im;
    im.Add("width", Int(image.PictureWidth()));
    im.Add("height", Int(image.PictureHeight()));
    im.Add("ascent", Int(image.ImageAscent));
    im.Add("flag", Int(image.ImageFlag));
    images.push_back(im.Done());
  }
  o.Add("images", List(images));

  std::vector<std::string> anchors;
  for (const TAnchor &a : Anchors()) {
    TJsonObject an;
    an.Add("name", JsonString(a.Name));
    an.Add("page", Int(a.Page));
    anchors.push_back(an.Done());
  }
  o.Add("anchors", List(anchors));

  std::vector<std::string> styles;
  for (int32_t i = 0; i < StyleCount(); i++) styles.push_back(StyleJson(i));
  o.Add("styles", List(styles));
  return o.Done();
}

// Titles, anchor names, font names and links are stored in the book's code page and go through
// ShownText to be printed as UTF-8.
void PrintText(const TBook &book) {
  const TBookHeader &h = book.Header;
  std::printf("Title:        %s\n", ShownText(h.TitleText()).c_str());
  std::printf("Author:       %s\n", ShownText(h.AuthorText()).c_str());
  std::printf("Publisher:    %s\n", ShownText(h.PublisherText()).c_str());
  std::printf("Edition:      %s\n", ShownText(h.EditionText()).c_str());
  std::printf("Reading area: %d x %d, margins left %d top %d, right offset %d, bottom band %d\n", h.ViewWidth,
              h.ViewHeight, h.LeftMargin, h.TopMargin, h.RightOffset, h.BottomBand);
  std::printf("Layout:       %s, column width %d", h.IsTwoPage() ? "facing pages" : "one page at a time",
              h.ColumnWidth());
  if (h.IsTwoPage()) std::printf(", pairs from page %d", h.FirstSpreadPage);
  std::printf("\n");
  std::printf("Pages:        %d\n", book.PageCount());
  std::printf("Cover image:  %d   background image: %d   digit base: %d\n", h.CoverImage, h.BackgroundImage,
              h.DigitBase);
  std::printf("Image level:  %u   key colour: 0x%06X\n", static_cast<unsigned>(h.ImageLevel), h.KeyColorPixel());
  // The temporary string lives until printf returns, so its c_str() may be passed here. The
  // recorded page is tested rather than ShownCodePage, which gives 1252 in both cases.
  std::printf("Code page:    %s\n", BookCodePage(book.Entries) ? std::to_string(ShownCodePage()).c_str()
                                                                : "not recorded (the system's; shown as 1252)");
  // Only the value 1 hides the about box; any other counts as shown.
  std::printf("Print button: %s   divider line: %s (colour 0x%08X)   about box: %s\n", h.PrintButton ? "yes" : "no",
              h.DividerLine ? "yes" : "no", h.DividerColour, h.HideInformation == 1 ? "hidden" : "shown");
  std::printf("Extras:       %s\n", ReaderFeaturesOf(book.Entries).Any()
                                       ? FormatReaderFeatures(ReaderFeaturesOf(book.Entries)).c_str()
                                       : "none (the plain reader)");
  std::printf("Entries (%d):\n", RowCount(book.Entries));
  ttable table = book.Entries;
  ResetCursor(table);
  while (NextRow(table))
    std::printf("  %-20s %zu bytes\n", CurrentName(table).c_str(), CurrentValue(table).size());
  std::printf("Images (%d):\n", ImageCount());
  for (int32_t i = 0; i < ImageCount(); i++) {
    TImageItem &image = ImageAt(i);
    std::printf("  %4d  %d x %d, ascent %d, flag %u\n", i, image.PictureWidth(), image.PictureHeight(),
                image.ImageAscent, static_cast<unsigned>(image.ImageFlag));
  }
  std::printf("Anchors (%zu):\n", Anchors().size());
  for (const TAnchor &a : Anchors()) std::printf("  %-20s page %d\n", ShownText(a.Name).c_str(), a.Page);
  std::printf("Styles (%d, presets 0-4):\n", StyleCount());
  for (int32_t i = 0; i < StyleCount(); i++) {
    TStyle &s = StyleAt(i);
    // Without a link both last strings are empty, and the line ends after the colour.
    std::printf("  %4d  kind %u, font \"%s\" size %d flags %u colour 0x%06X%s%s\n", i, static_cast<unsigned>(s.Kind),
                ShownText(s.Font.Name()).c_str(), s.Font.Size, static_cast<unsigned>(s.Font.Flags), s.Font.Color,
                s.Link.empty() ? "" : ", link ", ShownText(s.Link).c_str());
  }
}

int Info(const std::vector<std::string> &args) {
  std::string path;
  bool json = false;
  for (const std::string &a : args) {
    if (a == "--json") json = true;
    else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (path.empty()) path = a;
    else throw UsageError{"more than one BOOK given"};
  }
  if (path.empty()) throw UsageError{"no BOOK given"};
  TBook book;
  OpenBookForTool(book, path);
  // The JSON is complete before anything is printed, so an error while building it leaves no half
  // object on standard output; PrintText prints as it goes.
  if (json) std::printf("%s\n", InfoJson(book).c_str());
  else PrintText(book);
  return 0;
}

} // namespace

QUORLIN_COMMAND("info", "BOOK [--json]  show what a book container holds", Info);
