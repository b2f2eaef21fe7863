// Page make-up of floating pictures: they keep their order, a picture that
// does not fit waits for the next page (text may pass it, a later picture
// never does), waiting pictures share a page where they fit, and a caption
// stays with its picture.
#include "authoring/typesetting/build_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Flow lines named by their width: "t" text lines of 20 pixels, "P" a
// floating picture of `height`, "c" its caption (kept with the picture).
struct TFlow {
  std::vector<TFlowLine> Lines;
  TFlow &Text(int n) {
    for (int k = 0; k < n; ++k) Add(100 + static_cast<int32_t>(Lines.size()), 20, false, false);
    return *this;
  }
  TFlow &Picture(int32_t id, int32_t height, bool caption = false) {
    Add(id, height, true, caption);
    if (caption) Add(id + 1, 10, false, false);
    return *this;
  }
  void Add(int32_t id, int32_t height, bool isFloat, bool keep) {
    TFlowLine f;
    f.Line.Width = id;
    f.Line.Ascent = height;
    f.Float = isFloat;
    f.KeepWithNext = keep;
    Lines.push_back(f);
  }
};

// Page room 400 pixels (view 475, top margin 30, bottom band 45), one page
// at a time unless a test says otherwise.
std::vector<std::vector<int32_t>> Pages(const TFlow &flow) {
  TBookSettings s;
  s.ViewHeight = 475;
  s.TwoPage = false;
  std::vector<std::vector<int32_t>> linePages;
  std::vector<std::vector<int32_t>> out;
  for (const TBuiltPage &p : Paginate(flow.Lines, s, linePages)) {
    out.emplace_back();
    for (const TBuiltLine &l : p.Lines) out.back().push_back(l.Width);
  }
  return out;
}

std::string Show(const std::vector<std::vector<int32_t>> &pages) {
  std::string s;
  for (auto &p : pages) {
    s += "[";
    for (int32_t id : p) s += std::to_string(id) + " ";
    s += "]";
  }
  return s;
}

TEST(Paginate, FloatingPictures) {
  struct TCase {
    const char *Name;
    TFlow Flow;
    std::vector<std::vector<int32_t>> Expected;
  } cases[] = {
      // 15 lines leave 100 pixels: picture 1 (150) waits; picture 2 (50)
      // would fit but may not pass it; the text after both fills the page.
      {"order", TFlow().Text(15).Picture(1, 150).Picture(2, 50).Text(3),
       {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 117, 118, 119}, {1, 2}}},
      // Three waiting pictures of 120 share the next page, in order; the
      // text that overflows comes after them.
      {"share", TFlow().Text(18).Picture(1, 120).Picture(2, 120).Picture(3, 120).Text(3),
       {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 121, 122},
        {1, 2, 3, 123}}},
      // Captioned pictures: under the first on the new page, the second
      // picture (185) would fit but its caption would not, so both move on.
      {"caption", TFlow().Text(19).Picture(10, 200, true).Picture(20, 185, true).Text(2),
       {{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 123},
        {10, 11},
        {20, 21, 124}}},
      // A picture that fits stays where it is.
      {"fits", TFlow().Text(2).Picture(1, 100).Text(2), {{100, 101, 1, 103, 104}}},
  };
  for (const TCase &c : cases) EXPECT_EQ(Show(Pages(c.Flow)), Show(c.Expected)) << c.Name;
}

// Baseline of each page's last line.
std::vector<int32_t> LastBaselines(const std::vector<TBuiltPage> &pages) {
  std::vector<int32_t> out;
  for (const TBuiltPage &p : pages) {
    int32_t y = 30;
    for (size_t n = 0; n + 1 < p.Lines.size(); ++n) y += p.Lines[n].Height;
    out.push_back(p.Lines.empty() ? 0 : y + p.Lines.back().Ascent);
  }
  return out;
}

// Facing pages: a page left a line short (the two lines kept together did
// not fit) gets the difference spread over its gaps, so both pages of the
// spread end on one baseline; not where a section ends on either page.
TEST(Paginate, FacingPagesEndOnOneBaseline) {
  TBookSettings s;
  s.ViewHeight = 475;
  ASSERT_TRUE(s.TwoPage);
  auto flowWith = [](bool sectionAfter) {
    TFlow f;
    f.Text(19);
    f.Add(200, 20, false, true); // kept with the next line: both go on
    f.Text(19);
    f.Add(300, 20, false, false);
    f.Lines.back().BreakBefore = sectionAfter; // a new chapter on page 2
    f.Text(5);
    return f;
  };
  std::vector<std::vector<int32_t>> linePages;
  // Book page 1 (the first made here, after a cover) starts the spreads.
  std::vector<TBuiltPage> pages = Paginate(flowWith(false).Lines, s, linePages, 1);
  ASSERT_GE(pages.size(), 2u);
  ASSERT_EQ(pages[0].Lines.size(), 19u);
  std::vector<int32_t> b = LastBaselines(pages);
  EXPECT_EQ(b[0], b[1]);
  EXPECT_EQ(b[1], 30 + 19 * 20 + 20);
  for (const TBuiltPage &p : pages) {
    int32_t y = 30;
    for (const TBuiltLine &l : p.Lines) y += l.Height;
    EXPECT_LE(y, 430);
  }
  // The same spread when the right page ends its chapter: left as it is.
  pages = Paginate(flowWith(true).Lines, s, linePages, 1);
  b = LastBaselines(pages);
  EXPECT_EQ(b[0], 30 + 18 * 20 + 20);
  // And when the short page is the right page of the spread before it
  // (book pages 0 and 1 are not a spread when pairs start at page 1).
  pages = Paginate(flowWith(false).Lines, s, linePages, 0);
  b = LastBaselines(pages);
  EXPECT_EQ(b[0], 30 + 18 * 20 + 20);
}

} // namespace
