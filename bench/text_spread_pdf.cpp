// Writes a PDF of one text spread comparable to a rendered book spread (two
// justified-looking columns of 13-px Liberation Sans on a tinted page, a
// divider and page numbers), for timing `render` against a PDF renderer.
// Usage: text_spread_pdf TEXT_FILE OUT.pdf [WIDTH HEIGHT]
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

// Reads words from a text file, breaks them greedily into lines and draws them with cairo in two
// columns on a single PDF page. One word index runs through both columns, so the right one
// continues where the left one stopped, and words left over after it are not drawn. The exit code
// is 2 for missing arguments and 1 when cairo reports an error.
int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: text_spread_pdf TEXT_FILE OUT.pdf [WIDTH HEIGHT]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> words;
  // The test is made per word, not per line: "# Title" loses the "#" but keeps "Title". Extraction
  // never yields an empty word, so w[0] exists.
  for (std::string w; text >> w;)
    if (w[0] != '#' && w[0] != '!' && w[0] != '{') words.push_back(w);
  const double width = argc > 4 ? std::stod(argv[3]) : 864, height = argc > 4 ? std::stod(argv[4]) : 550;
  // At the default width a column is 432 - 60 + 12 = 384 wide. The left one spans 30 to 414, short
  // of the divider at 432, and the right one 462 to 846.
  const double margin = 30, column = width / 2 - 2 * margin + 12, line = 18, fontSize = 13;

  cairo_surface_t *surface = cairo_pdf_surface_create(argv[2], width, height);
  cairo_t *cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.99, 0.97, 0.93);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.58, 0.67, 0.72);
  cairo_move_to(cr, width / 2, 0);
  cairo_line_to(cr, width / 2, height);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, fontSize);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  size_t next = 0;
  for (int page = 0; page < 2; page++) {
    double x0 = page == 0 ? margin : width / 2 + margin;
    // At the default height baselines run from 43 to 493 in steps of 18, which is 26 lines, clear
    // of the page number at 528.
    for (double y = margin + 13; y < height - 45 && next < words.size(); y += line) {
      std::string lineText;
      while (next < words.size()) {
        std::string candidate = lineText.empty() ? words[next] : lineText + " " + words[next];
        cairo_text_extents_t e;
        cairo_text_extents(cr, candidate.c_str(), &e);
        // A word wider than the column is still taken when the line is empty. Otherwise it would
        // never be passed, and the remaining lines would stay blank.
        if (e.x_advance > column && !lineText.empty()) break;
        lineText = candidate;
        next++;
      }
      cairo_move_to(cr, x0, y);
      cairo_show_text(cr, lineText.c_str());
    }
    cairo_move_to(cr, x0 + column / 2, height - 22);
    cairo_show_text(cr, page == 0 ? "8" : "9");
  }
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status is read after it, and before the
  // surface is destroyed.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "text_spread_pdf: " << cairo_status_to_string(status) << "\n";
    return 1;
  }
  return 0;
}
