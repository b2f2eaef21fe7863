// The cost of drawing a spread again: one text call per run of a style, no
// measuring, fonts created only where the style changes.
#include "bookdata/bookclass.h"
#include "bookdata/loading.h"
#include "render/drawing.h"
#include "render/pageimage.h"
#include "text_spread.h"

#include <gtest/gtest.h>

TEST(TextCallsTest, WarmSpreadCostsOneCallPerRun) {
  TBook book;
  LoadBookFrom(book, std::make_unique<TMemFile>(WriteBook(textspread::Book().Content)));
  book.GoTo(1);
  TPageImage image(book, ViewWidthFor(book, 1));
  image.Render();

  // What the spread holds: lines, character items, runs and style changes.
  int lines = 0, characters = 0, runs = 0, changes = 0;
  int32_t last = -1;
  for (TPage *page : {&book.CurrentPage(), book.NextPage()}) {
    int32_t bottom = book.Header.TopMargin;
    for (auto &line : page->Lines) bottom += line->Height;
    ASSERT_LE(bottom, book.Header.ViewHeight - book.Header.BottomBand) << "every line is drawn";
    for (auto &line : page->Lines) {
      lines++;
      int32_t runStyle = -1;
      for (auto &item : line->Items) {
        if (StyleKind(item->Style) != skCharacter) continue;
        characters++;
        if (item->Style != runStyle) {
          runs++;
          runStyle = item->Style;
          if (item->Style != last) changes++;
          last = item->Style;
        }
      }
    }
  }
  ASSERT_EQ(lines, 80);
  ASSERT_GT(characters, 80 * 55);

  TSurface &surface = *image.Surface;
  const uint64_t calls = TextCallCount();
  const int32_t fonts = surface.FontsCreated;
  image.Render();
  const uint64_t warmCalls = TextCallCount() - calls;
  EXPECT_EQ(warmCalls, static_cast<uint64_t>(runs));
  EXPECT_LT(warmCalls, static_cast<uint64_t>(lines * 2)) << "fewer calls than lines x styles on a line";
  // The first run of the redraw may continue the style selected last.
  EXPECT_LE(surface.FontsCreated - fonts, changes);
  EXPECT_GE(surface.FontsCreated - fonts, changes - 1);
  ResetStyles();
  ClearImages();
}
