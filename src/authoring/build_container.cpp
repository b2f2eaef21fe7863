#include "authoring/build_container.h"
#include "authoring/sources/build_quotes.h"

#include "authoring/output/bookwriter.h"
#include "authoring/typesetting/build_anime.h"
#include "authoring/typesetting/build_digits.h"
#include "authoring/typesetting/build_layout.h"
#include "authoring/common/build_locale.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/typesetting/build_measure.h"
#include "authoring/typesetting/build_pictures.h"
#include "render/pagetext.h"

#include <algorithm>
#include <dirent.h>

std::string EncodeBuiltPage(const TBuiltPage &page) {
  std::string out;
  PutU16(out, static_cast<uint16_t>(page.Background));
  PutU32(out, static_cast<uint32_t>(page.Lines.size()));
  for (const TBuiltLine &l : page.Lines) {
    PutI32(out, l.Width);
    PutI32(out, l.Height);
    PutI32(out, l.Ascent);
    PutI32(out, l.Descent);
    PutI32(out, l.LeftIndent);
    PutI32(out, l.RightIndent);
    PutU8(out, l.Alignment);
    PutU32(out, static_cast<uint32_t>(l.Items.size()));
    for (const TBuiltItem &it : l.Items) {
      PutU16(out, it.Code);
      PutU16(out, it.Style);
    }
  }
  return out;
}

namespace {

// The Markdown files of the folder, in name order, when the settings list none.
std::vector<std::string> MarkdownFiles(const std::string &dir) {
  std::vector<std::string> files;
  DIR *d = opendir(dir.c_str());
  if (!d) throw BuildError(dir, 0, "the book folder cannot be read");
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 3 && name.substr(name.size() - 3) == ".md" && name[0] != '.') files.push_back(name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

std::string DirOf(const std::string &rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// The colour the pictures' transparent parts are mixed with: the average
// of the page background, or white.
uint32_t AverageColour(const TRgbPicture &pic) {
  uint64_t r = 0, g = 0, b = 0;
  for (uint32_t p : pic.Pixels) r += (p >> 16) & 0xFF, g += (p >> 8) & 0xFF, b += p & 0xFF;
  uint64_t n = pic.Pixels.empty() ? 1 : pic.Pixels.size();
  return static_cast<uint32_t>(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

} // namespace

namespace {

std::string Build(const std::string &sourceDir, TDiagnostics &problems, TBuildSummary *summary, bool pack) {
  TBookSettings s = LoadSettings(sourceDir, problems);

  // Sources into the document model, every file read whatever the others hold.
  TDocument doc;
  std::vector<std::string> files = s.TextFiles.empty() ? MarkdownFiles(s.SourceDir) : s.TextFiles;
  if (files.empty()) throw BuildError(s.SourceDir, 0, "the book folder holds no text (*.md)");
  doc.TextFiles.insert(files.begin(), files.end());
  for (const std::string &f : files) {
    std::string shown = s.SourceDir + "/" + f;
    const size_t first = doc.Blocks.size();
    try {
      CheckInsideBookFolder(s.SourceDir, f, shown, 0);
      ParseMarkdown(ReadSourceFile(shown, shown, MaxMarkdownBytes), shown, DirOf(f), s.Codepage, doc, problems);
    } catch (const BuildError &e) {
      problems.Error(e);
    }
    // Every text starts a new page, as a chapter does: one that does not
    // open with a level-1 heading too (a break before it, which a break of
    // its own at its start leaves as it was).
    if (s.ChapterNewPage && first > 0 && first < doc.Blocks.size() &&
        !(doc.Blocks[first].Kind == TBlock::Heading && doc.Blocks[first].Level == 1) &&
        doc.Blocks[first].Kind != TBlock::PageBreak) {
      TBlock br;
      br.Kind = TBlock::PageBreak;
      br.Pos = doc.Blocks[first].Pos;
      doc.Blocks.insert(doc.Blocks.begin() + static_cast<long>(first), br);
    }
  }
  FinishDocument(doc, s.NotesHeading);
  LocalizeQuotes(doc, s.Language, s.Codepage);

  TBookContent book;
  TBookHeader &h = book.Header;
  TBookHeader::SetShortText(h.Title, s.Title);
  TBookHeader::SetShortText(h.Author, s.Author);
  TBookHeader::SetShortText(h.Publisher, s.Publisher);
  TBookHeader::SetShortText(h.Edition, s.Edition);
  h.Reserved400 = s.TwoPage ? s.ViewWidth / 2 : 0;
  h.ViewWidth = s.ViewWidth;
  h.ViewHeight = s.ViewHeight;
  h.LeftMargin = s.LeftMargin;
  h.TopMargin = s.TopMargin;
  h.RightOffset = s.RightOffset;
  h.BottomBand = s.BottomBand;
  h.ImageLevel = s.ImageLevel;
  h.KeyColor[0] = static_cast<uint8_t>(s.KeyColour & 0xFF);
  h.KeyColor[1] = static_cast<uint8_t>((s.KeyColour >> 8) & 0xFF);
  h.KeyColor[2] = static_cast<uint8_t>((s.KeyColour >> 16) & 0xFF);
  h.KeyColor[3] = 0;
  h.PrintButton = s.PrintButton ? 1 : 0;
  h.FirstSpreadPage = s.FirstSpreadPage;
  h.DividerLine = s.DividerLine ? 1 : 0;
  h.DividerColour = s.DividerColour;
  h.HideInformation = s.HideInformation ? 1 : 0;

  // Pictures: cover, background and digits first, then those of the text.
  TPictureTable pictures(s, &problems);
  h.CoverImage = -1;
  h.BackgroundImage = -1;
  try {
    // The cover fills at most the first page.
    TPictureFit page{s.TwoPage ? s.ViewWidth / 2 : s.ViewWidth, s.ViewHeight, "the page"};
    if (!s.Cover.empty()) h.CoverImage = pictures.AddFile(s.Cover, {s.SettingsFile, s.LineOf("cover")}, -1, false, true, page);
  } catch (const BuildError &e) {
    problems.Error(e);
  }
  try {
    if (!s.Background.empty()) {
      std::string full = s.SourceDir + "/" + s.Background;
      const int line = s.LineOf("background");
      CheckInsideBookFolder(s.SourceDir, s.Background, s.SettingsFile, line);
      pictures.Matte = AverageColour(ReadPicture(full, s.SettingsFile, line));
      h.BackgroundImage = pictures.AddFile(s.Background, {s.SettingsFile, line}, -1, false, true);
    }
  } catch (const BuildError &e) {
    problems.Error(e);
  }
  try {
    h.DigitBase = AddDigitPictures(pictures, s);
  } catch (const BuildError &e) {
    problems.Error(e); // the text is still laid out and checked
    h.DigitBase = 0;
  }

  // Layout with the reader's measuring, on a surface of the page's size.
  TMeasurer measurer(s.ViewWidth, s.ViewHeight, s.Codepage);
  TLayoutResult layout = LayOutBook(doc, s, measurer, pictures, !s.Cover.empty(), &problems);

  for (const TBuiltPage &p : layout.Pages) book.Pages.push_back(EncodeBuiltPage(p));
  TBuiltPage reserved;
  book.ReservedPage = EncodeBuiltPage(reserved);
  for (auto &a : layout.Anchors) book.Anchors.push_back({a.first, a.second});
  book.Styles = measurer.StyleRecords();
  book.Images = pictures.Records();

  if (s.TwoPage && s.FirstSpreadPage >= static_cast<int32_t>(layout.Pages.size()) && layout.Pages.size() > 1)
    problems.Error(s.SettingsFile, s.LineOf("first_spread_page"),
                   "first_spread_page " + std::to_string(s.FirstSpreadPage) + " lies past the book's " +
                       std::to_string(layout.Pages.size()) + " pages");

  // Entries: interface texts, the page turn and its placement; each fault
  // listed with the others.
  try {
    book.Entries.push_back({"locale", LocaleEntry(s)});
  } catch (const BuildError &e) {
    problems.Error(e.Line > 0 ? e : BuildError(s.SettingsFile, s.LineOf("locale"), "locale " + s.LocaleFile + ": " + e.What));
  }
  // The reader creates the book's fonts in this code page's character set.
  book.Entries.push_back({"codepage", std::to_string(s.Codepage)});
  std::string anime;
  if (!s.AnimeFile.empty()) {
    std::string shown = s.SourceDir + "/" + s.AnimeFile;
    try {
      CheckInsideBookFolder(s.SourceDir, s.AnimeFile, s.SettingsFile, s.LineOf("anime"));
      anime = ReadSourceFile(shown, shown);
    } catch (const BuildError &e) {
      problems.Error(e.Line > 0 ? e : BuildError(s.SettingsFile, s.LineOf("anime"), "anime " + s.AnimeFile + ": " + e.What));
    }
  } else {
    anime = AnimeText(CurlFrames());
  }
  book.Entries.push_back({"anime", anime});
  book.Entries.push_back({"pageturn_animation", s.Animation ? "True" : "False"});
  book.Entries.push_back({"anix", std::to_string(s.AniX)});
  book.Entries.push_back({"anitop", std::to_string(s.AniTop)});
  book.Entries.push_back({"anibottom", std::to_string(s.AniBottom)});
  if (s.ReaderFeatures.Any()) book.Entries.push_back({ReaderFeaturesEntry, FormatReaderFeatures(s.ReaderFeatures)});
  if (s.ReaderFeatures.Has(TFeature::Contents) && !layout.Outline.empty())
    book.Entries.push_back({OutlineEntryName, FormatOutline(layout.Outline)});
  // The pages mark the hyphens the maker added and the ends of paragraphs.
  book.Entries.push_back({TextMarksEntry, TextMarksValue});

  // A book with errors is not packed: the list of problems is the result.
  if (problems.HasErrors() || !pack) return "";
  std::string container = WriteBook(book);
  if (summary) {
    summary->Pages = static_cast<int32_t>(layout.Pages.size());
    summary->Images = static_cast<int32_t>(pictures.Records().size());
    summary->HwlImages =
        static_cast<int32_t>(std::count(pictures.Forms().begin(), pictures.Forms().end(), std::string("hwl")));
    summary->Anchors = static_cast<int32_t>(layout.Anchors.size());
    summary->Styles = static_cast<int32_t>(book.Styles.size());
    summary->Bytes = static_cast<int32_t>(container.size());
  }
  return container;
}

} // namespace

std::string BuildBook(const std::string &sourceDir, TDiagnostics &problems, TBuildSummary *summary, bool pack) {
  try {
    std::string container = Build(sourceDir, problems, summary, pack);
    return problems.HasErrors() ? std::string() : container;
  } catch (const BuildError &e) {
    // A fault that ends the build still joins the others found before it.
    problems.Error(e);
    return "";
  }
}
