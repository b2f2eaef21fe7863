// book.txt: the settings of a book source folder, in the name = value form.
// Every setting has a default; only a title is needed for a good book.
#pragma once

#include "authoring/common/build_diagnostics.h"
#include "bookdata/features.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TBookSettings {
  std::string SourceDir; // the folder, without a trailing slash
  std::string SettingsFile;

  // Header texts, already in the book's code page.
  std::string Title, Author, Publisher, Edition;

  // Page geometry (pixels).
  int32_t ViewWidth = 864, ViewHeight = 550;
  int32_t LeftMargin = 30, TopMargin = 30, RightOffset = 462, BottomBand = 45;
  bool TwoPage = true;
  int32_t FirstSpreadPage = 1;

  // Pictures, as paths relative to the folder; empty = none.
  std::string Cover, Background, DigitsDir;
  std::string DigitFont = "Arial";
  int32_t DigitSize = 9;
  uint32_t DigitColour = 0x00606060; // pixel 0x00RRGGBB

  uint8_t ImageLevel = 0;
  uint32_t KeyColour = 0x00FF00FF; // pixel
  bool PrintButton = true;
  bool DividerLine = true;
  uint32_t DividerColour = 0x00A09880; // pixel
  bool HideInformation = false;

  bool Animation = true;
  // The reader's extras the book switches on (the "reader_features" entry);
  // none writes no entry, so that the book reads as the plain reader.
  TReaderFeatures ReaderFeatures = TReaderFeatures::All();
  int32_t AniX = 0, AniTop = 0, AniBottom = 0;
  std::string AnimeFile; // a description of one's own instead of the generated one

  // Text.
  std::string BodyFont = "Arial", HeadingFont = "Arial", CodeFont = "Courier New";
  int32_t BodySize = 11, H1Size = 18, H2Size = 14, H3Size = 12, CaptionSize = 9;
  int32_t CodeSize = 0;    // code blocks' size; 0: body_size
  int32_t CodeMinSize = 6; // the smallest size a block marked "fit" is set in
  int32_t CodePoints() const { return CodeSize > 0 ? CodeSize : BodySize; }
  uint32_t TextColour = 0x00202020;    // Windows colour value (0x00BBGGRR)
  uint32_t HeadingColour = 0x00202020; // Windows colour value
  uint32_t LinkColour = 0x00994D1A;    // Windows colour value
  bool LinkUnderline = false;
  double LineSpacing = 1.3;
  int32_t ParagraphIndent = 18;
  int32_t ParagraphSpacing = 0;
  bool Justify = true;
  // A justified line whose spaces would widen by more than this many normal
  // spaces is set flush left; 0: no limit.
  double MaxStretch = 3.0;
  int32_t MaxHyphenatedLines = 2; // lines in a row ending in a hyphen, where avoidable; 0: no limit
  bool ChapterNewPage = true;
  int32_t ChapterSink = 60;
  int32_t TocDepth = 2;
  int32_t MinLines = 2; // widows and orphans: lines kept together at a page break
  std::vector<std::string> TextFiles;
  std::string NotesHeading = "Notes"; // the chapter of footnotes, in the code page (default: the language's word)
  std::string LocaleFile;
  int Codepage = 1252;
  std::string Language = "en_US"; // quotation marks, and the patterns with hyphenation = yes
  std::string Hyphenation;        // language of the patterns, empty = none

  // Pictures: "auto" picks the HWL form when it is much smaller.
  std::string PictureForm = "auto";
  int32_t HwlQuality = 85;
  std::vector<std::string> HwlPictures, PlainPictures;

  int32_t ColumnWidth() const { return ViewWidth - LeftMargin - RightOffset; }

  // The line of book.txt that gives a setting, for messages; 0 when none does.
  std::map<std::string, int> Lines;
  int LineOf(const std::string &name) const {
    auto it = Lines.find(name);
    return it == Lines.end() ? 0 : it->second;
  }
};

// Reads SOURCE_DIR/book.txt (missing: defaults, the folder name as title).
// A line that is not "name = value", an unknown setting or a value of the
// wrong form is an error naming the line; every such line is listed, and
// the settings keep their defaults where they were wrong.
// The headings the builder makes itself, in the book's language ("de",
// "ru_RU", "pt-BR"), as UTF-8; English for a language without words here.
struct TLanguageWords {
  const char *Contents, *Notes;
};
TLanguageWords WordsOfLanguage(const std::string &language);

TBookSettings LoadSettings(const std::string &sourceDir, TDiagnostics &problems);

// Parses the settings text itself (file is the name used in messages).
TBookSettings ParseBookSettings(const std::string &text, const std::string &sourceDir, const std::string &file,
                                TDiagnostics &problems);
// The same, raising the first problem as a BuildError.
TBookSettings ParseBookSettings(const std::string &text, const std::string &sourceDir,
                                const std::string &file);

// Reads a whole regular file; a file that cannot be read, or (with maxBytes)
// one larger than that, is a BuildError.
std::string ReadSourceFile(const std::string &path, const std::string &shownName, size_t maxBytes = 0);

// Sources may not leave the book folder: relPath, with every link on its
// way resolved, must lie inside sourceDir; otherwise a BuildError at
// shownFile:line names where it leads.
void CheckInsideBookFolder(const std::string &sourceDir, const std::string &relPath, const std::string &shownFile,
                           int line);
