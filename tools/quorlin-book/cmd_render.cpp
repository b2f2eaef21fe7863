// quorlin-book render: the page image the reader paints for a view (controls
// excluded), as PNG, and where its links are.
#include "cmd_info.h"
#include "earlyfonts.h"
#include "command.h"
#include "authoring/pictures/pngio.h"

#include "bookdata/bookclass.h"
#include "base/errors.h"
#include "render/drawing.h"
#include "render/imageclass.h"
#include "render/pageimage.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Nine digits reach 999999999 at most, which fits int32_t, so stoi cannot overflow. A sign is
// refused too, which keeps -1 free to mean "no page given" in Render.
int32_t PageNumber(const std::string &text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{"page must be a number: '" + text + "'"};
  return std::stoi(text);
}

void WriteView(const TXif &view, const std::string &path) {
  view.Sync();
  // Only row pointers are gathered; the pixels stay in the view, which therefore has to live
  // unchanged until the PNG is written.
  std::vector<const uint32_t *> rows(static_cast<size_t>(view.Height));
  for (int32_t y = 0; y < view.Height; y++) rows[static_cast<size_t>(y)] = view.Row(y);
  WritePngPixelRows(path, rows.data(), view.Width, view.Height);
}

double ScaleFactor(const std::string &text) {
  char *end = nullptr;
  const double scale = std::strtod(text.c_str(), &end);
  // strtod also accepts "nan"; a NaN fails both comparisons, so the negated range refuses it. The
  // test on *end refuses trailing text such as "2x", and empty text needs its own test because
  // there *end is already the terminator.
  if (text.empty() || *end != '\0' || !(scale >= 0.25 && scale <= 16))
    throw UsageError{"scale must be a number from 0.25 to 16: '" + text + "'"};
  return scale;
}

// The hot spots of the rendered view; neighbouring characters of one link on
// one line come out as one rectangle, in pixels of the picture written (each
// 1 x pixel covers the pixels its area scales to).
std::string LinksJson(const TSurface &surface) {
  // All four corners are inclusive, in unscaled pixels until the second loop converts them.
  struct TArea {
    int32_t X1, Y1, X2, Y2;
    std::string Link;
  };
  std::vector<TArea> areas;
  for (size_t i = 0; i < surface.HotSpots.size(); i++) {
    const THotSpot &spot = surface.HotSpots[i];
    // HotSpotLink numbers the spots from 1, while the vector counts from 0.
    std::string link = HotSpotLink(static_cast<int32_t>(i + 1));
    if (!areas.empty()) {
      TArea &last = areas.back();
      // Only the area added last is compared, so characters merge when their spots follow one
      // another in the list. After an area covering 10 to 19, a spot from 20 to 27 extends it to
      // 27, while a spot starting at 21 leaves a gap and opens a new area.
      if (last.Link == link && last.Y1 == spot.Top && last.Y2 == spot.Bottom && spot.Left >= last.X1 &&
          spot.Left <= last.X2 + 1) {
        // The maximum keeps the area from shrinking when a spot lies wholly inside it.
        last.X2 = std::max(last.X2, spot.Right);
        continue;
      }
    }
    areas.push_back({spot.Left, spot.Top, spot.Right, spot.Bottom, link});
  }
  // Scaling is done after merging, so the one-pixel tolerance above is in unscaled pixels. The far
  // corner is converted as the edge one past it and then stepped back: at scale 2, 10 to 19
  // becomes 20 to 39, where scaling 19 directly would give 38 and lose a column.
  for (TArea &a : areas) {
    a.X1 = surface.ToTarget(a.X1), a.Y1 = surface.ToTarget(a.Y1);
    a.X2 = surface.ToTarget(a.X2 + 1) - 1, a.Y2 = surface.ToTarget(a.Y2 + 1) - 1;
  }
  std::string out = "[";
  for (size_t i = 0; i < areas.size(); i++) {
    const TArea &a = areas[i];
    out += (i ? ",\n " : "") + std::string("{\"x1\": ") + std::to_string(a.X1) + ", \"y1\": " + std::to_string(a.Y1) +
           ", \"x2\": " + std::to_string(a.X2) + ", \"y2\": " + std::to_string(a.Y2) + ", \"link\": " + JsonString(a.Link) +
           "}";
  }
  return out + "]";
}

// Renders the view holding page (aligned to its first page, as the reader's
// moves are) at the width the reader window would have.
void RenderView(TBook &book, int32_t page, double scale, std::unique_ptr<TPageImage> &image) {
  // GoTo may settle on an earlier page than the one asked for, so the code from here on works with
  // book.Current rather than page.
  book.GoTo(page);
  const int32_t width = ViewWidthFor(book, book.Current);
  // The image is kept between calls and rebuilt only when the window width changes, which saves
  // setting one up for each view under --all. The old one is released first, so the two are not
  // held at the same time.
  if (!image || image->WindowWidth != width) {
    image.reset();
    image = std::make_unique<TPageImage>(book, width, scale);
  }
  image->Render();
}

void MakeFolder(const std::string &path) {
  // An existing folder is accepted as it is. Only the last part of the path is created, so a
  // missing parent ends in the error below.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw EIOError(path + " is not a folder", ENOTDIR);
    return;
  }
#ifdef _WIN32
  int rc = mkdir(path.c_str());
#else
  int rc = mkdir(path.c_str(), 0777);
#endif
  if (rc != 0) throw EIOError("cannot create " + path + ": " + std::strerror(errno), errno);
}

int Render(const std::vector<std::string> &args) {
  std::string bookPath, out, all;
  // Negative means that --page was not given; PageNumber cannot return such a value.
  int32_t page = -1;
  bool links = false;
  double scale = 1.0;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    // Steps i onto the option's value, so the loop does not look at that argument again. It must
    // be called once per option.
    auto value = [&]() -> const std::string & {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--page") page = PageNumber(value());
    else if (a == "-o") out = value();
    else if (a == "--all") all = value();
    else if (a == "--links") links = true;
    else if (a == "--scale") scale = ScaleFactor(value());
    else if (!a.empty() && a[0] == '-') throw UsageError{"unknown option " + a};
    else if (bookPath.empty()) bookPath = a;
    else throw UsageError{"one book only"};
  }
  if (bookPath.empty()) throw UsageError{"no book given"};
  if (all.empty() && page < 0) throw UsageError{"give --page N or --all DIR"};
  // --links may go with --all: the pictures go to the folder and the JSON to standard output, so
  // they do not collide.
  if (!all.empty() && (page >= 0 || !out.empty())) throw UsageError{"--all renders every view; leave out --page and -o"};
  if (all.empty() && out.empty() && !links) throw UsageError{"give -o OUT.png or --links"};
  if (IsStdout(out) && links) throw UsageError{"-o - and --links both write to standard output"};
  // Checked before the book is opened, so the refusal comes at once. --links alone passes, since
  // it writes no picture.
  if (!PngSupported() && (!all.empty() || !out.empty())) throw EQuorlin("this build cannot write PNG files");

  TBook book;
  // A view needs only its own pictures; decoding the others is most of the
  // time a render takes. `check` and `info` still decode every picture.
  SetPictureDecoding(TPictureDecoding::WhenUsed);
  // The font system reads its configuration while the book opens.
  StartFontsEarly();
  OpenBookForTool(book, bookPath);
  // Without this, an empty book would give the range message below the limits 0..-1.
  if (book.PageCount() < 1) throw ERangeError("the book has no pages");
  std::unique_ptr<TPageImage> image;

  if (all.empty()) {
    if (page >= book.PageCount())
      throw ERangeError("page " + std::to_string(page) + " outside 0.." + std::to_string(book.PageCount() - 1));
    // One rendering serves both outputs, so the link areas match the picture written.
    RenderView(book, page, scale, image);
    if (!out.empty()) WriteView(image->Surface->Target(), out);
    if (links) std::printf("%s\n", LinksJson(*image->Surface).c_str());
    return 0;
  }

  MakeFolder(all);
  std::string json = "{";
  // The step is taken from the page the view really starts on. If page 0 stands alone and pages 1
  // and 2 form a spread, index runs 0, 1, 3.
  for (int32_t index = 0; index < book.PageCount();) {
    RenderView(book, index, scale, image);
    // The longest name, with a ten-digit page, takes 20 characters and the terminator. Four digits
    // is a minimum width, so page 12345 just gives a longer name.
    char name[32];
    std::snprintf(name, sizeof name, "/page-%04d.png", book.Current);
    WriteView(image->Surface->Target(), all + name);
    // index is 0 only for the first view, so it also tells whether a separating comma is due.
    if (links) json += (index ? ",\n\"" : "\"") + std::to_string(book.Current) + "\": " + LinksJson(*image->Surface);
    index = book.Current + (book.IsSpreadPage(book.Current) ? 2 : 1);
  }
  // Printed after the last picture, so a failure on the way leaves no half-finished JSON on
  // standard output.
  if (links) std::printf("%s}\n", json.c_str());
  return 0;
}

} // namespace

QUORLIN_COMMAND("render",
                "BOOK (--page N -o OUT.png | --all DIR) [--links] [--scale S]  the page image of the view holding page N (or "
                "of every view, as DIR/page-NNNN.png named by the view's first page); --links prints the link areas as "
                "JSON {x1, y1, x2, y2, link}, corners included, neighbouring characters of one link merged; --scale "
                "draws the view S times the size (0.25 to 16, e.g. 2 or 1.5) with the layout of 1 x",
                Render);
