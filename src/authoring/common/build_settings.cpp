/*
 * Turns the text of a book folder's book.txt into one settings value, with defaults where nothing
 * is set. LoadSettings confirms that the file lies inside the folder, reads it whole and hands the
 * text to ParseBookSettings, which looks up a setter for each name and lets small parsers check
 * the value. Those parsers throw through TContext, and the loop over the rows collects the errors,
 * so one bad value does not hide the next. Some results depend on several settings and are worked
 * out after the loop: header texts need the code page, hyphenation needs the language, and the
 * page geometry needs margins, view and column together. A returned settings value may therefore
 * come with recorded problems, which the caller has to look at.
 */
#include "authoring/common/build_settings.h"

#include "base/codepages.h"
#include "base/errors.h"
#include "base/regularfile.h"
#include "bookdata/myclasses.h"
#include "authoring/common/build_codepage.h"
#include "authoring/common/build_common.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>

std::string ReadSourceFile(const std::string &path, const std::string &shownName, size_t maxBytes) {
  std::FILE *f = nullptr;
  try {
    f = OpenRegularFile(path, "rb");
  } catch (const EIOError &e) {
    throw BuildError(shownName, 0, e.Code == EISDIR ? "is a directory" : e.Code == EINVAL ? "is not a regular file"
                                   : e.Code == EFBIG ? "is larger than 2 GiB" : "cannot be read");
  }
  // A source larger than it may be is refused before it is read.
  struct stat st {};
  // The size is asked of the open handle, not of the path, so it belongs to the very file that is
  // read below. The message shifts by 20 bits to get whole MiB, rounded down: 5767168 bytes (5.5
  // MiB) is shown as 5.
  if (maxBytes > 0 && fstat(fileno(f), &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
    std::fclose(f);
    throw BuildError(shownName, 0,
                     "the file is " + std::to_string(static_cast<uint64_t>(st.st_size) >> 20) +
                         " MiB; a source file may have at most " + std::to_string(maxBytes >> 20) + " MiB");
  }
  std::string data;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, got);
  // fread returns 0 both at the end of the file and on an error, so ferror has to tell them apart.
  // It must be asked before fclose, after which the handle may not be used.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw BuildError(shownName, 0, "cannot be read");
  return data;
}

// Compares real locations on disk, with symbolic links resolved, and so catches a link that leads
// out of the folder, which the purely textual ParsePath cannot see. It throws on failure and
// returns nothing.
void CheckInsideBookFolder(const std::string &sourceDir, const std::string &relPath, const std::string &shownFile,
                           int line) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // weakly_canonical also accepts a path whose last parts do not exist, so a missing file passes
  // here and is left for the code that opens it.
  const fs::path folder = fs::weakly_canonical(fs::absolute(sourceDir, ec), ec);
  const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(sourceDir) / relPath, ec), ec);
  if (ec) throw BuildError(shownFile, line, "\"" + relPath + "\" cannot be resolved: " + ec.message());
  // With the folder /b/book, the target /b/book/img/a.png gives img/a.png and passes, while
  // /b/other/a.png gives ../other/a.png and is refused. The test looks at the whole first path
  // part, so a file named "..a" is still inside.
  const fs::path inside = target.lexically_relative(folder);
  if (inside.empty() || inside.is_absolute() || *inside.begin() == "..")
    throw BuildError(shownFile, line, "\"" + relPath + "\" leads outside the book folder (to " + target.string() + ")");
}

namespace {

// Line of the first line whose name part is the given name (for messages).
int LineOf(const std::string &text, const std::string &name) {
  // Rescans the text from the top on each call and counts lines from 1. A name that stands twice
  // gives its first line, and 0 means the name was not found.
  int line = 1;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string l = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    std::string head = l.substr(0, l.find('='));
    head = TrimSpaces(head);
    // Names may be quoted in the file: "title" = x has the head "title" with its quotes, which
    // must come off before it can equal the bare name.
    if (head.size() >= 2 && (head[0] == '"' || head[0] == '\'') && (head.back() == '"' || head.back() == '\''))
      head = head.substr(1, head.size() - 2);
    if (head == name) return line;
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
  return 0;
}

// What a value parser needs to report a fault. Text and File are references, so both strings must
// outlive the context; the name is a copy. The line number is searched for only when Fail is
// called. Fail never returns, and the parsers rely on that: ParseBool, for one, ends with it and
// has no return after it.
struct TContext {
  const std::string &Text;
  const std::string &File;
  std::string Name;
  [[noreturn]] void Fail(const std::string &what) const {
    throw BuildError(File, LineOf(Text, Name), "setting \"" + Name + "\": " + what);
  }
};

// Accepts an optional sign followed by decimal digits and nothing else, then checks the range,
// both ends included. A lone sign, an empty value or "12px" is refused.
int32_t ParseInt(const TContext &c, const std::string &v, int32_t lo, int32_t hi) {
  size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  if (i >= v.size()) c.Fail("\"" + v + "\" is not a whole number");
  int64_t n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') c.Fail("\"" + v + "\" is not a whole number");
    n = n * 10 + (v[i] - '0');
    // Tested after every digit, so n never exceeds 1000000000 before the next multiplication and a
    // long run of digits cannot overflow the 64-bit sum. It also keeps the final cast to 32 bits
    // exact.
    if (n > 1000000000) c.Fail("\"" + v + "\" is too large");
  }
  if (neg) n = -n;
  if (n < lo || n > hi) c.Fail(v + " is outside " + std::to_string(lo) + " … " + std::to_string(hi));
  return static_cast<int32_t>(n);
}

bool ParseBool(const TContext &c, const std::string &v) {
  std::string l = ToLowerAscii(v);
  if (l == "yes" || l == "true" || l == "on" || l == "1") return true;
  if (l == "no" || l == "false" || l == "off" || l == "0") return false;
  c.Fail("\"" + v + "\" is neither yes nor no");
}

// "#RRGGBB" (or "RRGGBB") as a pixel value 0x00RRGGBB.
uint32_t ParseColour(const TContext &c, const std::string &v) {
  // For an empty value v[0] is the string's terminating zero, so nothing is cut off and the length
  // test refuses it.
  std::string h = v[0] == '#' ? v.substr(1) : v;
  if (h.size() != 6) c.Fail("\"" + v + "\" is not a colour #RRGGBB");
  uint32_t n = 0;
  for (char ch : h) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else c.Fail("\"" + v + "\" is not a colour #RRGGBB");
    // Each digit moves the earlier ones up four bits, so the first pair ends in the red byte:
    // FF8000 becomes 0x00FF8000.
    n = n * 16 + static_cast<uint32_t>(d);
  }
  return n;
}

// A Windows colour value (low byte red) from a pixel value (low byte blue).
uint32_t ToColorRef(uint32_t pixel) {
  // Swaps the outer bytes and leaves green in place: 0x112233 gives 0x11 + 0x2200 + 0x330000 =
  // 0x332211. The text, heading and link colours go through this; the digit, key and divider
  // colours stay pixel values.
  return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16);
}

double ParseReal(const TContext &c, const std::string &v, double lo, double hi) {
  char *end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // strtod stops at the first character it cannot use, so anything left at end means trailing text
  // such as "1.5x". An empty value needs its own test, because there end already points at the
  // terminating zero. isfinite refuses "inf" and "nan", which strtod accepts; a nan would also
  // slip through the range test below.
  if (v.empty() || *end != 0 || !std::isfinite(d)) c.Fail("\"" + v + "\" is not a number");
  if (d < lo || d > hi) c.Fail(v + " is outside " + std::to_string(lo) + " … " + std::to_string(hi));
  return d;
}

// "all", "none" or a list of the extras' words, separated by commas or
// spaces; "-word" (or "no-word") after "all" switches one off.
TReaderFeatures ParseFeatures(const TContext &c, const std::string &v) {
  // Starts with the same state that "none" gives, so a plain list switches on just the words it
  // names. Words apply from left to right and a later one overrides an earlier one: "all" at the
  // end undoes every "-word" before it.
  TReaderFeatures f;
  std::string words = v;
  for (char &ch : words)
    if (ch == ',' || ch == '\t') ch = ' ';
  size_t i = 0;
  bool any = false;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    size_t start = i;
    while (i < words.size() && words[i] != ' ') ++i;
    if (start == i) break;
    std::string word = ToLowerAscii(words.substr(start, i - start));
    any = true;
    bool off = false;
    // The hyphen is part of the prefix, so "none" is not taken for a switched-off "ne".
    if (word.rfind("no-", 0) == 0) {
      off = true;
      word = word.substr(3);
    } else if (word[0] == '-') {
      off = true;
      word = word.substr(1);
    }
    TFeature one;
    if (!off && word == "all")
      f = TReaderFeatures::All();
    else if (!off && word == "none")
      f = TReaderFeatures();
    else if (FeatureOfWord(word, one))
      f.Set(one, !off);
    else {
      // "-all" and "no-none" end here too, unless a feature has that name, since "all" and "none"
      // are matched only without a minus. The message lists the known words from AllFeatures, so
      // it follows that table.
      std::string known;
      for (TFeature k : AllFeatures) known += std::string(known.empty() ? "" : ", ") + FeatureWord(k);
      c.Fail("\"" + word + "\" is no reader feature (all, none, " + known + ")");
    }
  }
  // A value of nothing but spaces and commas is an error, not another way to write "none".
  if (!any) c.Fail("names no reader feature (all, none or a list)");
  return f;
}

// Splits at commas and trims each part. Empty parts are dropped, so "a.txt, , b.txt," gives two
// entries. There is no quoting, so an entry cannot contain a comma.
std::vector<std::string> ParseList(const std::string &v) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= v.size()) {
    size_t end = v.find(',', start);
    std::string part = TrimSpaces(v.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!part.empty()) out.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Relative paths only, inside the source folder.
std::string ParsePath(const TContext &c, const std::string &v) {
  // An empty path is allowed and leaves the setting without a file.
  if (v.empty()) return v;
  if (v[0] == '/' || v[0] == '\\' || v.find(':') != std::string::npos)
    c.Fail("\"" + v + "\" must be a path relative to the book folder");
  // Checks part by part with both kinds of slash as separators. Any ".." part is refused, even in
  // "a/../b", which would stay inside; a name such as "a..b" passes because only a whole part
  // counts.
  size_t start = 0;
  while (start <= v.size()) {
    size_t end = v.find_first_of("/\\", start);
    if (v.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..")
      c.Fail("\"" + v + "\" leaves the book folder");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return v;
}

std::string FolderName(const std::string &dir) {
  // Trailing slashes come off first, otherwise the last part would be empty: "/srv/book/" gives
  // "book". The root "/" keeps its slash in the loop and yields an empty name.
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  size_t slash = d.rfind('/');
  return slash == std::string::npos ? d : d.substr(slash + 1);
}

// Every line is a comment, empty, or "name = value": the reader's parser
// passes over other lines, which here would hide a typing slip.
void CheckLineForms(const std::string &text, const std::string &file, TDiagnostics &problems) {
  int line = 1;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string l = TrimSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // A UTF-8 byte order mark can stand before the first line. Without removing it, a comment
    // there would not begin with # and would be reported as a broken setting.
    if (line == 1 && l.rfind("\xEF\xBB\xBF", 0) == 0) l = TrimSpaces(l.substr(3));
    if (!l.empty() && l[0] != '#' && l[0] != ';') {
      size_t eq = l.find('=');
      if (eq == std::string::npos)
        problems.Error(file, line, "\"" + l.substr(0, 60) + "\" is not a setting of the form name = value");
      else if (TrimSpaces(l.substr(0, eq)).empty())
        problems.Error(file, line, "a value without a setting name");
    }
    if (end == std::string::npos) break;
    start = end + 1;
    ++line;
  }
}


// Words for the contents and notes headings, looked up by exact primary language code; that is why
// "nb", "nn" and "no" each have a row. The texts are Unicode and still have to be converted to the
// book's code page before use.
const std::pair<const char *, TLanguageWords> LanguageWords[] = {
    {"cs", {"Obsah", "Pozn\u00E1mky"}},
    {"da", {"Indhold", "Noter"}},
    {"de", {"Inhalt", "Anmerkungen"}},
    {"el", {"\u03A0\u03B5\u03C1\u03B9\u03B5\u03C7\u03CC\u03BC\u03B5\u03BD\u03B1",
            "\u03A3\u03B7\u03BC\u03B5\u03B9\u03CE\u03C3\u03B5\u03B9\u03C2"}},
    {"es", {"\u00CDndice", "Notas"}},
    {"fi", {"Sis\u00E4llys", "Huomautukset"}},
    {"fr", {"Table des mati\u00E8res", "Notes"}},
    {"hu", {"Tartalom", "Jegyzetek"}},
    {"it", {"Indice", "Note"}},
    {"nb", {"Innhold", "Noter"}},
    {"nl", {"Inhoud", "Noten"}},
    {"nn", {"Innhald", "Notar"}},
    {"no", {"Innhold", "Noter"}},
    {"pl", {"Spis tre\u015Bci", "Przypisy"}},
    {"pt", {"\u00CDndice", "Notas"}},
    {"ru", {"\u0421\u043E\u0434\u0435\u0440\u0436\u0430\u043D\u0438\u0435",
            "\u041F\u0440\u0438\u043C\u0435\u0447\u0430\u043D\u0438\u044F"}},
    {"sk", {"Obsah", "Pozn\u00E1mky"}},
    {"sv", {"Inneh\u00E5ll", "Noter"}},
    {"tr", {"\u0130\u00E7indekiler", "Notlar"}},
    {"uk", {"\u0417\u043C\u0456\u0441\u0442", "\u041F\u0440\u0438\u043C\u0456\u0442\u043A\u0438"}},
};

} // namespace

TLanguageWords WordsOfLanguage(const std::string &language) {
  const std::string code = PrimaryLanguage(language);
  // A language that is not in the table falls through to the English words, so this lookup has no
  // failure case.
  for (const auto &[name, words] : LanguageWords)
    if (code == name) return words;
  return {"Contents", "Notes"};
}

// The text faces a book may use: those the Linux reader and this tool
// measure with a metric-compatible stand-in (Liberation Sans, Serif, Mono),
// so that the book measures the same on Windows. Any other face would be
// laid out in one face and shown in another.
const char *const SafeFaces[] = {"Arial", "Times New Roman", "Courier New"};

// Compares without regard to case but returns the face as the book spells it, so "arial" stays
// "arial".
template <typename TCtx> std::string SafeFace(const TCtx &c, const std::string &face) {
  for (const char *safe : SafeFaces)
    if (ToLowerAscii(face) == ToLowerAscii(safe)) return face;
  c.Fail("font \"" + face + "\" has no metric-compatible stand-in on Linux, so the book would be measured in one "
         "face and shown in another; use Arial, Times New Roman or Courier New");
  // Not reached with TContext, whose Fail never returns; it gives the template a return value for
  // a context type whose Fail is not declared that way.
  return face;
}

// For callers that want a plain result or an exception: the whole text is still processed, and
// only then is the first recorded error thrown.
TBookSettings ParseBookSettings(const std::string &text, const std::string &sourceDir, const std::string &file) {
  TDiagnostics problems;
  TBookSettings s = ParseBookSettings(text, sourceDir, file, problems);
  problems.ThrowFirstError();
  return s;
}

TBookSettings ParseBookSettings(const std::string &text, const std::string &sourceDir, const std::string &file,
                                TDiagnostics &problems) {
  // Runs on the raw text before the table is built, because faulty lines no longer show in the
  // table.
  CheckLineForms(text, file, problems);
  TBookSettings s;
  s.SourceDir = sourceDir;
  while (s.SourceDir.size() > 1 && s.SourceDir.back() == '/') s.SourceDir.pop_back();
  s.SettingsFile = file;

  ttable table;
  ParseSettings(text, table);

  // The settings already hold defaults, so a field's value cannot tell whether the book set it.
  // These flags record that, and the title and geometry steps below depend on them.
  bool haveRightOffset = false, haveColumnWidth = false, haveTitle = false, hyphenationOn = false;
  int32_t columnWidth = 0;
  // Header texts are converted once the code page is known.
  std::map<std::string, std::pair<std::string, int>> headerTexts;

  using Setter = std::function<void(const TContext &, const std::string &)>;
  // One setter for each known name; a name missing here is reported as unknown, so a new setting
  // needs an entry. The setters capture this function's locals by reference and must not outlive
  // the call. The header texts are stored raw with their line, since "codepage" may come later in
  // the file than "title".
  const std::map<std::string, Setter> setters = {
      {"title", [&](auto &c, auto &v) { headerTexts["title"] = {v, LineOf(text, c.Name)}; haveTitle = true; }},
      {"author", [&](auto &c, auto &v) { headerTexts["author"] = {v, LineOf(text, c.Name)}; }},
      {"publisher", [&](auto &c, auto &v) { headerTexts["publisher"] = {v, LineOf(text, c.Name)}; }},
      {"edition", [&](auto &c, auto &v) { headerTexts["edition"] = {v, LineOf(text, c.Name)}; }},
      {"notes_heading", [&](auto &c, auto &v) {
         if (TrimSpaces(v).empty()) c.Fail("the heading of the notes may not be empty");
         headerTexts["notes_heading"] = {v, LineOf(text, c.Name)};
       }},
      {"view_width", [&](auto &c, auto &v) { s.ViewWidth = ParseInt(c, v, 200, 4000); }},
      {"view_height", [&](auto &c, auto &v) { s.ViewHeight = ParseInt(c, v, 200, 4000); }},
      {"left_margin", [&](auto &c, auto &v) { s.LeftMargin = ParseInt(c, v, 0, 1000); }},
      {"top_margin", [&](auto &c, auto &v) { s.TopMargin = ParseInt(c, v, 0, 1000); }},
      {"right_offset", [&](auto &c, auto &v) { s.RightOffset = ParseInt(c, v, 0, 4000); haveRightOffset = true; }},
      {"column_width", [&](auto &c, auto &v) { columnWidth = ParseInt(c, v, 50, 4000); haveColumnWidth = true; }},
      {"bottom_band", [&](auto &c, auto &v) { s.BottomBand = ParseInt(c, v, 0, 1000); }},
      {"two_page", [&](auto &c, auto &v) { s.TwoPage = ParseBool(c, v); }},
      {"first_spread_page", [&](auto &c, auto &v) { s.FirstSpreadPage = ParseInt(c, v, 0, 1000000); }},
      {"cover", [&](auto &c, auto &v) { s.Cover = ParsePath(c, v); }},
      {"background", [&](auto &c, auto &v) { s.Background = ParsePath(c, v); }},
      {"digits", [&](auto &c, auto &v) { s.DigitsDir = ParsePath(c, v); }},
      {"digit_font", [&](auto &c, auto &v) { s.DigitFont = v; }},
      {"digit_size", [&](auto &c, auto &v) { s.DigitSize = ParseInt(c, v, 4, 72); }},
      {"digit_colour", [&](auto &c, auto &v) { s.DigitColour = ParseColour(c, v); }},
      {"image_level", [&](auto &c, auto &v) { s.ImageLevel = static_cast<uint8_t>(ParseInt(c, v, 0, 255)); }},
      {"key_colour", [&](auto &c, auto &v) { s.KeyColour = ParseColour(c, v); }},
      {"print_button", [&](auto &c, auto &v) { s.PrintButton = ParseBool(c, v); }},
      {"divider_line", [&](auto &c, auto &v) { s.DividerLine = ParseBool(c, v); }},
      {"divider_colour", [&](auto &c, auto &v) { s.DividerColour = ParseColour(c, v); }},
      {"hide_information", [&](auto &c, auto &v) { s.HideInformation = ParseBool(c, v); }},
      {"pageturn_animation", [&](auto &c, auto &v) { s.Animation = ParseBool(c, v); }},
      {"reader_features", [&](auto &c, auto &v) { s.ReaderFeatures = ParseFeatures(c, v); }},
      {"anix", [&](auto &c, auto &v) { s.AniX = ParseInt(c, v, 0, 500); }},
      {"anitop", [&](auto &c, auto &v) { s.AniTop = ParseInt(c, v, 0, 500); }},
      {"anibottom", [&](auto &c, auto &v) { s.AniBottom = ParseInt(c, v, 0, 500); }},
      {"anime", [&](auto &c, auto &v) { s.AnimeFile = ParsePath(c, v); }},
      {"body_font", [&](auto &c, auto &v) { s.BodyFont = SafeFace(c, v); }},
      {"heading_font", [&](auto &c, auto &v) { s.HeadingFont = SafeFace(c, v); }},
      {"code_font", [&](auto &c, auto &v) { s.CodeFont = SafeFace(c, v); }},
      {"body_size", [&](auto &c, auto &v) { s.BodySize = ParseInt(c, v, 5, 48); }},
      {"h1_size", [&](auto &c, auto &v) { s.H1Size = ParseInt(c, v, 5, 72); }},
      {"h2_size", [&](auto &c, auto &v) { s.H2Size = ParseInt(c, v, 5, 72); }},
      {"h3_size", [&](auto &c, auto &v) { s.H3Size = ParseInt(c, v, 5, 72); }},
      {"caption_size", [&](auto &c, auto &v) { s.CaptionSize = ParseInt(c, v, 5, 48); }},
      {"code_size", [&](auto &c, auto &v) { s.CodeSize = ParseInt(c, v, 5, 48); }},
      {"code_min_size", [&](auto &c, auto &v) { s.CodeMinSize = ParseInt(c, v, 4, 48); }},
      {"text_colour", [&](auto &c, auto &v) { s.TextColour = ToColorRef(ParseColour(c, v)); }},
      {"heading_colour", [&](auto &c, auto &v) { s.HeadingColour = ToColorRef(ParseColour(c, v)); }},
      {"link_colour", [&](auto &c, auto &v) { s.LinkColour = ToColorRef(ParseColour(c, v)); }},
      {"link_underline", [&](auto &c, auto &v) { s.LinkUnderline = ParseBool(c, v); }},
      {"line_spacing", [&](auto &c, auto &v) { s.LineSpacing = ParseReal(c, v, 1.0, 3.0); }},
      {"paragraph_indent", [&](auto &c, auto &v) { s.ParagraphIndent = ParseInt(c, v, 0, 200); }},
      {"paragraph_spacing", [&](auto &c, auto &v) { s.ParagraphSpacing = ParseInt(c, v, 0, 200); }},
      {"justify", [&](auto &c, auto &v) { s.Justify = ParseBool(c, v); }},
      {"max_stretch", [&](auto &c, auto &v) { s.MaxStretch = ParseReal(c, v, 0.0, 50.0); }},
      {"max_hyphenated_lines", [&](auto &c, auto &v) { s.MaxHyphenatedLines = ParseInt(c, v, 0, 100); }},
      {"chapter_new_page", [&](auto &c, auto &v) { s.ChapterNewPage = ParseBool(c, v); }},
      {"chapter_sink", [&](auto &c, auto &v) { s.ChapterSink = ParseInt(c, v, 0, 1000); }},
      {"toc_depth", [&](auto &c, auto &v) { s.TocDepth = ParseInt(c, v, 1, 3); }},
      {"widows_orphans", [&](auto &c, auto &v) { s.MinLines = ParseInt(c, v, 1, 5); }},
      {"text", [&](auto &c, auto &v) {
         s.TextFiles = ParseList(v);
         // ParsePath is called for its check alone; its result is the unchanged path.
         for (auto &f : s.TextFiles) ParsePath(c, f);
       }},
      {"locale", [&](auto &c, auto &v) { s.LocaleFile = ParsePath(c, v); }},
      {"codepage", [&](auto &c, auto &v) {
         s.Codepage = ParseInt(c, v, 0, 65535);
         if (!KnownCodePage(s.Codepage)) c.Fail("code page " + v + " is not supported (1250 to 1258)");
       }},
      {"language", [&](auto &c, auto &v) {
         // Two to twelve letters or underscores, with no underscore at either end: "en_US" passes,
         // "en-US" and "_en" do not.
         bool ok = v.size() >= 2 && v.size() <= 12 && v[0] != '_' && v.back() != '_';
         for (char ch : v) ok = ok && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_');
         if (!ok) c.Fail("\"" + v + "\" is not a language like en_US, de or ru_RU");
         s.Language = v;
       }},
      {"hyphenation", [&](auto &c, auto &v) {
         const std::string lower = ToLowerAscii(v);
         // Three outcomes: "no" or "none" gives off and an empty name; "yes" gives on and an empty
         // name, filled from the language after the loop; "en_US" gives on and that name. The flag
         // is needed because the empty name alone could mean either of the first two.
         hyphenationOn = !(lower == "none" || lower == "no");
         s.Hyphenation = lower == "yes" || !hyphenationOn ? std::string() : v;
         for (char ch : s.Hyphenation)
           if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_'))
             c.Fail("\"" + v + "\" is not yes, no, or a language like en_US");
       }},
      {"picture_form", [&](auto &c, auto &v) {
         // Stored in lower case, so later comparisons with these words need not fold case.
         s.PictureForm = ToLowerAscii(v);
         if (s.PictureForm != "auto" && s.PictureForm != "plain" && s.PictureForm != "hwl")
           c.Fail("\"" + v + "\" is not auto, plain or hwl");
       }},
      {"hwl_quality", [&](auto &c, auto &v) { s.HwlQuality = ParseInt(c, v, 1, 100); }},
      {"hwl_pictures", [&](auto &c, auto &v) {
         s.HwlPictures = ParseList(v);
         for (auto &f : s.HwlPictures) ParsePath(c, f);
       }},
      {"plain_pictures", [&](auto &c, auto &v) {
         s.PlainPictures = ParseList(v);
         for (auto &f : s.PlainPictures) ParsePath(c, f);
       }},
  };

  for (int32_t r = 0; r < RowCount(table); ++r) {
    const std::string &name = table.Columns[0][r];
    const std::string &value = table.Columns[1][r];
    if (!name.empty() && name[0] == '#') continue; // comment line
    TContext c{text, file, name};
    // Recorded before the value is checked, so a name has its line even when it is unknown or its
    // value is refused. The first occurrence is kept.
    if (!name.empty() && !s.Lines.count(name)) s.Lines[name] = LineOf(text, name);
    try {
      auto it = setters.find(name);
      if (it == setters.end()) c.Fail("unknown setting");
      it->second(c, value);
    } catch (const BuildError &e) {
      problems.Error(e); // the setting keeps its default; the others are still read
    }
  }

  // "yes" takes the patterns of the book's language.
  if (hyphenationOn && s.Hyphenation.empty()) s.Hyphenation = s.Language;

  // Texts of the header, in the book's code page, in their 255-byte fields.
  auto headerText = [&](const char *key, std::string &field, const std::string &fallback) {
    // Must run after the loop, when the code page is settled. A text that cannot be converted is
    // reported with the line it was stored with, and the field is left empty.
    auto it = headerTexts.find(key);
    if (it == headerTexts.end()) {
      field = fallback;
      return;
    }
    try {
      field = ToCodePage(it->second.first, s.Codepage, file, it->second.second);
    } catch (const BuildError &e) {
      problems.Error(e);
      field.clear();
    }
    // Counted after conversion, in bytes of the code page. In a single-byte page 200 accented
    // letters count as 200, though they take 400 bytes in UTF-8.
    if (field.size() > 255)
      problems.Error(file, it->second.second, std::string("setting \"") + key + "\": longer than 255 characters");
  };
  headerText("title", s.Title, "");
  // Asks whether the setting was given, not whether the title is empty: a book that sets an empty
  // title keeps it. Only a missing title falls back to the folder name, which is cut at 255 bytes
  // without a message.
  if (!haveTitle) {
    try {
      s.Title = ToCodePage(FolderName(sourceDir), s.Codepage, file, 0).substr(0, 255);
    } catch (const BuildError &) {
      s.Title = "Book"; // a folder name outside the code page
    }
  }
  headerText("author", s.Author, "");
  headerText("publisher", s.Publisher, "");
  headerText("edition", s.Edition, "");
  // The notes chapter's heading defaults to the language's word, where the
  // code page can write it.
  std::string notes = "Notes";
  // A failed conversion is no fault of the book here, because the word was not its own choice, so
  // nothing is recorded and the English word stays. Russian with a Western code page ends up with
  // "Notes".
  try {
    notes = ToCodePage(WordsOfLanguage(s.Language).Notes, s.Codepage, file, 0);
  } catch (const BuildError &) {
  }
  headerText("notes_heading", s.NotesHeading, notes);

  // Right-to-left text would be set left to right, its words in the wrong
  // order: refused, never set so silently.
  if (IsRightToLeftLanguage(s.Language))
    problems.Error(file, LineOf(text, "language"),
                     "language \"" + s.Language + "\" is written right to left, which the builder does not lay out; "
                     "the book would read left to right");
  // Checked separately from the language, since a book can choose one of these code pages and
  // leave the language at something else.
  if (s.Codepage == 1255 || s.Codepage == 1256)
    problems.Error(file, LineOf(text, "codepage"),
                   "code page " + std::to_string(s.Codepage) + (s.Codepage == 1255 ? " (Hebrew)" : " (Arabic)") +
                       " is for text written right to left, which the builder does not lay out; the book would read "
                       "left to right");

  // Geometry: the column either given or derived from the margins.
  bool geometryBad = false;
  // Takes the name of the setting to point at. If the book does not set it, LineOf gives 0 and the
  // message names no line.
  auto fail = [&](const std::string &name, const std::string &what) {
    if (!geometryBad) problems.Error(file, LineOf(text, name), what);
    geometryBad = true; // one geometry fault leads to the others: name the first
  };
  if (haveColumnWidth && haveRightOffset) fail("column_width", "give either column_width or right_offset, not both");
  // Only the right offset is stored; a given column width is turned into it. A view 1000 wide with
  // margin 50 and column 400 gives 550. Without either setting, two pages give 1000 / 2 + 50 = 550
  // as well, and a single page gets equal margins on both sides.
  if (haveColumnWidth) s.RightOffset = s.ViewWidth - s.LeftMargin - columnWidth;
  else if (!haveRightOffset) s.RightOffset = s.TwoPage ? s.ViewWidth / 2 + s.LeftMargin : s.LeftMargin;
  int32_t col = s.ColumnWidth();
  if (col < 50) fail("left_margin", "the text column is only " + std::to_string(col) + " pixels wide");
  // This test and the next keep two_page in step with the column width, because a column under
  // half the view is shown as facing pages. At a view of 1000, a column of 500 is refused for two
  // pages and accepted for one.
  if (s.TwoPage && 2 * col >= s.ViewWidth)
    fail("two_page", "two facing columns of " + std::to_string(col) + " pixels do not fit a view " +
                         std::to_string(s.ViewWidth) + " wide");
  if (!s.TwoPage && 2 * col < s.ViewWidth)
    fail("two_page", "a column of " + std::to_string(col) + " pixels in a view " + std::to_string(s.ViewWidth) +
                         " wide would be shown as two facing pages; widen the column");
  // Two columns can fit by width and still be badly placed: margin 120 and column 400 in a view of
  // 1000 pass the test above, but end at 520, beyond the middle at 500.
  if (s.TwoPage && s.LeftMargin + col > s.ViewWidth / 2)
    fail("left_margin", "the left column runs past the spine");
  // At least 40 pixels must remain between the top margin and the bottom band.
  if (s.TopMargin + s.BottomBand + 40 > s.ViewHeight) fail("top_margin", "no room is left for text");
  if (geometryBad) {
    // The rest of the sources are still checked, on the default page.
    TBookSettings d;
    // The whole group is replaced, since its values are valid only together; mixing one default
    // with the book's other values could break the rules above. The recorded problem remains.
    s.ViewWidth = d.ViewWidth, s.ViewHeight = d.ViewHeight, s.LeftMargin = d.LeftMargin;
    s.TopMargin = d.TopMargin, s.RightOffset = d.RightOffset, s.BottomBand = d.BottomBand, s.TwoPage = d.TwoPage;
  }
  return s;
}

// Faults in the settings text go into problems, but a book.txt that leads outside the folder or
// cannot be read throws at once, as there is no text to go on with.
TBookSettings LoadSettings(const std::string &sourceDir, TDiagnostics &problems) {
  std::string path = sourceDir + "/book.txt";
  CheckInsideBookFolder(sourceDir, "book.txt", path, 0);
  // No book.txt: every setting keeps its default. Whatever else stands there
  // is read, or refused, as a source.
  std::error_code ec;
  // symlink_status looks at the link itself, so a link to a missing file counts as present and
  // goes on to be read, instead of passing for a book without settings.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return ParseBookSettings("", sourceDir, path, problems);
  return ParseBookSettings(ReadSourceFile(path, path), sourceDir, path, problems);
}
