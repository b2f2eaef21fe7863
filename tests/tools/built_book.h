// Books built by the tool and opened the way the reader opens them, for the
// builder's end-to-end tests.
#pragma once

#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "bookdata/myclasses.h"
#include "render/bookstyle.h"
#include "render/drawing.h"
#include "render/paraclasses.h"
#include "render/surfaces.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace builtbook {

using namespace testsupport;

inline std::string Tool() { return BinDir() + "/quorlin-book"; }

inline std::string Quote(const std::string &s) { return "'" + s + "'"; }

inline int Build(const std::string &dir, const std::string &out, std::string *stdoutText = nullptr,
          std::string *stderrText = nullptr) {
  return RunCommand(Tool() + " build " + Quote(dir) + " -o " + Quote(out), stdoutText, stderrText);
}

inline void WriteText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string &path) {
  auto b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// A book opened the way the reader opens it, with a surface to measure on.
struct TOpenBook {
  TBook Book;
  std::unique_ptr<TSurface> Surface;
  explicit TOpenBook(const std::string &path) {
    LoadBookFrom(Book, std::make_unique<TMemFile>(ReadText(path)));
    Surface = std::make_unique<TSurface>(Book.Header.ViewWidth, Book.Header.ViewHeight);
    SetActiveSurface(Surface.get());
  }
  ~TOpenBook() { SetActiveSurface(nullptr); }
  TPage &Page(int32_t i) {
    TPage &p = *Book.Pages[static_cast<size_t>(i)];
    if (p.Unloaded) p.LoadPage(*Book.Source);
    return p;
  }
  std::string Entry(const std::string &name) { return ValueOf(Book.Entries, name); }
};

// The characters a line draws (the marks of code 150 left out).
inline std::string LineText(TLine &line) {
  std::string s;
  for (auto &it : line.Items)
    if (StyleKind(it->Style) == skCharacter && it->Code != CodeInvisible) s.push_back(static_cast<char>(it->Code & 0xFF));
  return s;
}

// The line's items without the paragraph mark at its end.
inline size_t ItemsBeforeMark(TLine &line) {
  size_t n = line.Items.size();
  if (n > 0 && line.Items[n - 1]->Style == PresetControl && line.Items[n - 1]->Code == ControlEnd) n--;
  return n;
}

inline int SpacesIn(TLine &line) {
  int n = 0;
  for (auto &it : line.Items)
    if (it->Code == 32 && StyleKind(it->Style) == skCharacter) ++n;
  return n;
}

// What the reader relies on for every stored line: the producer's width is
// the reader's measurement, the line fits its column, and every line of a
// page is drawn above the bottom band. Justified lines end at the column edge.
inline void ExpectEveryLineFits(TOpenBook &b) {
  const TBookHeader &h = b.Book.Header;
  const int32_t column = h.ColumnWidth();
  const int32_t bottom = h.ViewHeight - h.BottomBand;
  for (int32_t p = 0; p < b.Book.PageCount(); ++p) {
    TPage &page = b.Page(p);
    int32_t y = h.TopMargin;
    for (size_t n = 0; n < page.Lines.size(); ++n) {
      TLine &line = *page.Lines[n];
      SCOPED_TRACE("page " + std::to_string(p) + " line " + std::to_string(n) + ": " + LineText(line));
      int32_t stored = line.Width;
      line.MeasureWidth();
      EXPECT_EQ(line.Width, stored);
      EXPECT_LE(line.FullWidth(), column);
      EXPECT_GE(line.LeftIndent, 0);
      EXPECT_EQ(line.Height, line.Ascent + line.Descent);
      EXPECT_LE(y + line.Height, bottom);
      y += line.Height;
      if (line.Alignment == AlignJustify) {
        ASSERT_GT(SpacesIn(line), 0);
        Justify(line.Items, column - line.Width - (line.RightIndent + line.LeftIndent));
        line.MeasureWidth();
        EXPECT_EQ(line.FullWidth(), column);
      }
    }
  }
}

} // namespace builtbook
