#include "authoring/sources/epub_source.h"

#include "authoring/common/build_codepage.h"
#include "authoring/common/build_common.h"
#include "authoring/common/build_settings.h"
#include "authoring/sources/build_markdown.h"
#include "authoring/sources/epub_content.h"
#include "authoring/sources/epub_package.h"
#include "authoring/sources/epub_pictures.h"
#include "authoring/sources/epub_text.h"
#include "base/errors.h"
#include "base/regularfile.h"
#include "base/tempnames.h"
#include "base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

struct TSettingLine {
  std::string Name, Value;
};

// name = value lines, as book.txt holds them; comments and blank lines dropped.
std::vector<TSettingLine> SettingLines(const std::string &text) {
  std::vector<TSettingLine> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() : nl + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = CollapseSpaces(line.substr(0, eq)), value = CollapseSpaces(line.substr(eq + 1));
    if (name.empty() || name[0] == '#') continue;
    out.push_back({name, value});
  }
  return out;
}

// A setting value on one line, in at most 255 bytes of its code page.
std::string OneLine(const std::string &s, size_t limit = 250) {
  std::string out = CollapseSpaces(s);
  if (out.size() > limit) {
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out = out.substr(0, cut);
  }
  return out;
}

std::string StemOf(const std::string &member) {
  std::string name = member.substr(member.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
    else if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
    else if (!out.empty() && out.back() != '-') out.push_back('-');
    if (out.size() >= 32) break;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "part" : out;
}

// Whether the settings parser knows a setting (other work adds some).
bool SettingKnown(const std::string &line) {
  try {
    ParseBookSettings(line + "\n", "book", "book.txt");
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool IsXhtml(const TManifestItem *item, const std::string &path) {
  if (item && (item->MediaType == "application/xhtml+xml" || item->MediaType == "text/html")) return true;
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot);
  return ext == ".xhtml" || ext == ".html" || ext == ".htm" || ext == ".xml";
}

} // namespace

bool IsEpubPath(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (path.size() > 5) {
    if (AsciiLower(path.substr(path.size() - 5)) == ".epub") return true;
  }
  // Another name: an EPUB when it is a zip.
  try {
    return ReadRegularFileHead(path, 4) == "PK\x03\x04";
  } catch (const EIOError &) {
    return false;
  }
}

TSourceFolder ReadEpub(const std::string &bytes, const std::string &settingsText, const std::string &settingsFile) {
  TEpubLog log;
  TEpubArchive zip(bytes, log);
  TEpubPackage pkg = ReadPackage(zip, log);

  // The reader's own settings come out of the given file.
  bool contents = true;
  std::string userText;
  std::vector<TSettingLine> user;
  if (!settingsText.empty()) {
    size_t start = 0;
    int lineNo = 0;
    while (start < settingsText.size()) {
      size_t nl = settingsText.find('\n', start);
      std::string line = settingsText.substr(start, nl == std::string::npos ? std::string::npos : nl - start + 1);
      start = nl == std::string::npos ? settingsText.size() : nl + 1;
      ++lineNo;
      size_t eq = line.find('=');
      if (eq != std::string::npos && CollapseSpaces(line.substr(0, eq)) == "contents") {
        std::string v = CollapseSpaces(line.substr(eq + 1));
        if (v == "true" || v == "yes" || v == "1") contents = true;
        else if (v == "false" || v == "no" || v == "0") contents = false;
        else throw BuildError(settingsFile, lineNo, "\"" + v + "\" is not true or false");
        userText += "\n"; // keeps the line numbers of what follows
        continue;
      }
      userText += line;
    }
    // Checked on its own first, so that messages name the file's own lines.
    std::string dir = FolderOf(settingsFile);
    ParseBookSettings(userText, dir.empty() ? "." : dir, settingsFile);
    user = SettingLines(userText);
  }
  std::set<std::string> userNames;
  for (auto &u : user) userNames.insert(u.Name);

  // What the package says, as settings.
  std::vector<TSettingLine> gen;
  auto put = [&](const std::string &name, const std::string &value) {
    if (!value.empty() && !userNames.count(name)) gen.push_back({name, value});
  };
  // Right-to-left text would come out left to right: refused, never so silently.
  if (IsRightToLeftLanguage(pkg.Language) && !userNames.count("language"))
    throw EpubError("the book's language \"" + pkg.Language +
                    "\" is written right to left, which the builder does not lay out; the book would read left to "
                    "right");
  int codepage = CodePageOfLanguage(pkg.Language);
  if (!KnownCodePage(codepage)) {
    log.Warn("the book's language \"" + pkg.Language + "\" wants code page " + std::to_string(codepage) +
             ", which this builder cannot make yet; code page 1252 is used");
    codepage = 1252;
  }
  std::string title = pkg.Title.empty() ? std::string("Untitled") : pkg.Title;
  if (pkg.Title.empty()) log.Warn("the package gives no title");
  std::string authors;
  for (auto &c : pkg.Creators) authors += (authors.empty() ? "" : ", ") + c;
  std::string edition = pkg.Identifier;
  if (edition.rfind("urn:isbn:", 0) == 0) edition = "ISBN " + edition.substr(9);
  // A generated identifier means nothing to a reader of the about box.
  if (edition.rfind("urn:uuid:", 0) == 0) edition.clear();

  // The final code page decides the text's stand-ins: the given settings first.
  for (auto &u : user)
    if (u.Name == "codepage") codepage = std::atoi(u.Value.c_str());
  TCodePageFilter text(codepage, log);
  put("title", OneLine(text.Filter(title)));
  put("author", OneLine(text.Filter(authors)));
  put("publisher", OneLine(text.Filter(pkg.Publisher)));
  put("edition", OneLine(text.Filter(edition)));
  if (codepage != 1252) put("codepage", std::to_string(codepage));
  // The language as the settings write it ("en-GB" -> "en_GB"), where the
  // builder has that setting; the patterns only where the system has them.
  std::string language;
  for (char c : pkg.Language.substr(0, 12)) {
    if (c == '-' || c == '_') language.push_back('_');
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) language.push_back(c);
    else break;
  }
  while (!language.empty() && language.back() == '_') language.pop_back();
  if (language.size() >= 2 && SettingKnown("language = " + language)) put("language", language);
  if (!userNames.count("language") && !userNames.count("hyphenation")) {
    std::string hyph = HyphenationForLanguage(pkg.Language);
    if (!hyph.empty()) put("hyphenation", hyph);
    else if (!pkg.Language.empty()) put("hyphenation", "none");
  }

  // The page the content has to fit, from the settings as they will be.
  std::string probe;
  for (auto &g : gen)
    if (g.Name != "title" && g.Name != "author" && g.Name != "publisher" && g.Name != "edition")
      probe += g.Name + " = " + g.Value + "\n";
  for (auto &u : user)
    if (u.Name != "cover" && u.Name != "background" && u.Name != "anime" && u.Name != "locale" && u.Name != "text" &&
        u.Name != "digits")
      probe += u.Name + " = " + u.Value + "\n";
  TBookSettings geometry = ParseBookSettings(probe, "book", "book.txt");
  const int32_t column = geometry.ColumnWidth();
  const int32_t room = geometry.ViewHeight - geometry.BottomBand - geometry.TopMargin;
  // Room for a caption of a few lines under the picture (sizes in points, as pixels at 96 dpi).
  const int32_t pictureHeight = room - (4 * geometry.CaptionSize + geometry.BodySize) * 96 / 72;

  TSourceFolder folder;
  std::vector<std::pair<std::string, std::string>> files;
  std::map<std::pair<std::string, int32_t>, std::string> pictureOf;
  std::set<std::string> usedNames;
  auto pictureName = [&](const std::string &member) {
    std::string base = "images/" + StemOf(member);
    std::string name = base + ".png";
    for (int n = 2; usedNames.count(name); ++n) name = base + "-" + std::to_string(n) + ".png";
    usedNames.insert(name);
    return name;
  };
  auto picture = [&](const std::string &member, int32_t maxWidth, int32_t maxHeight) -> std::string {
    auto key = std::make_pair(member, maxWidth);
    auto it = pictureOf.find(key);
    if (it != pictureOf.end()) return it->second;
    std::string name;
    if (!zip.Has(member)) {
      log.WarnHere("picture " + member + " is missing from the book; left out");
    } else {
      try {
        TConvertedPicture pic = ConvertPicture(zip.Read(member), std::max(16, maxWidth), std::max(16, maxHeight));
        if (pic.Png.empty()) {
          log.WarnHere("picture " + member + " " + pic.Refused + "; left out");
        } else {
          name = pictureName(member);
          files.push_back({name, pic.Png});
        }
      } catch (const EpubTotalError &) {
        throw;
      } catch (const EpubError &e) {
        log.WarnHere(std::string("picture ") + e.what() + "; left out");
      }
    }
    pictureOf[key] = name;
    return name;
  };

  // The cover: the book's first page, as large as a page of the view.
  std::string cover;
  if (!pkg.CoverPath.empty() && !userNames.count("cover")) {
    int32_t w = geometry.TwoPage ? geometry.ViewWidth / 2 : geometry.ViewWidth;
    cover = picture(pkg.CoverPath, w, geometry.ViewHeight);
    put("cover", cover);
  }

  // Content documents, parsed once; what the book points at is known before
  // any is written.
  std::vector<TContentDoc> docs;
  std::string unreadable; // why the first document that could not be read was left out
  std::set<std::string> stems;
  std::map<std::string, std::string> sheets;
  for (const std::string &path : pkg.Spine) {
    const TManifestItem *item = nullptr;
    for (auto &m : pkg.Manifest)
      if (m.second.Path == path) item = &m.second;
    if (path == pkg.NavPath && !pkg.Contents.empty() && contents) {
      TContentDoc d;
      d.Path = path;
      d.Stem = "contents";
      docs.push_back(std::move(d)); // stands for the contents page
      continue;
    }
    if (!IsXhtml(item, path)) {
      log.Warn("spine item " + path + " is not an XHTML document; left out");
      continue;
    }
    TContentDoc d;
    d.Path = path;
    std::string base = StemOf(path);
    d.Stem = base;
    for (int n = 2; stems.count(d.Stem) || d.Stem == "contents"; ++n) d.Stem = base + "-" + std::to_string(n);
    stems.insert(d.Stem);
    try {
      bool recovered = false;
      // A document larger than a source file may be is refused before it
      // is parsed: its text would be refused after all the work.
      d.Doc = ParseXhtml(zip.Read(path, MaxMarkdownBytes), recovered);
      if (recovered) log.Warn(path + " is not well-formed XML; read as HTML");
    } catch (const EpubTotalError &) {
      throw;
    } catch (const EpubError &e) {
      log.Warn(std::string("spine item ") + e.what() + "; left out");
      if (unreadable.empty()) unreadable = e.what();
      continue;
    }
    if (!d.Doc || !xmlDocGetRootElement(d.Doc.get())) {
      log.Warn("spine item " + path + " has no content; left out");
      continue;
    }
    xmlNode *root = xmlDocGetRootElement(d.Doc.get());
    // Style sheets: linked ones and those in the head.
    if (xmlNode *head = ChildNamed(root, "head")) {
      for (xmlNode *c = head->children; c; c = c->next) {
        if (IsElement(c, "link") && CollapseSpaces(AttrOf(c, "rel")).find("stylesheet") != std::string::npos) {
          std::string css = ResolveHref(FolderOf(path), AttrOf(c, "href"));
          if (css.empty() || !zip.Has(css)) continue;
          if (!sheets.count(css)) {
            try {
              sheets[css] = zip.Read(css);
            } catch (const EpubTotalError &) {
              throw;
            } catch (const EpubError &e) {
              log.Warn(std::string("style sheet ") + e.what());
              sheets[css] = "";
            }
          }
          d.Sheet.Add(sheets[css]);
        } else if (IsElement(c, "style")) {
          d.Sheet.Add(TextOf(c));
        }
      }
    }
    std::function<void(const xmlNode *, int)> ids = [&](const xmlNode *n, int depth) {
      if (depth > 400) return;
      for (const xmlNode *c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        std::string id = AttrOf(c, "id");
        if (!id.empty()) d.Ids.insert(id);
        ids(c, depth + 1);
      }
    };
    ids(root, 0);
    docs.push_back(std::move(d));
  }

  TContentConverter conv(docs, text, log,
                         [&](const std::string &member, int32_t maxWidth) { return picture(member, maxWidth, pictureHeight); },
                         column, pkg.CoverPath);
  conv.Survey();

  // The contents page, from the navigation.
  int32_t depth = geometry.TocDepth;
  std::string contentsMd;
  if (contents && !pkg.Contents.empty()) {
    std::string heading = pkg.ContentsTitle.empty() || pkg.ContentsTitle == pkg.Title
                              ? std::string(WordsOfLanguage(pkg.Language).Contents)
                              : pkg.ContentsTitle;
    std::vector<std::string> lines;
    for (const TNavEntry &e : pkg.Contents) {
      if (e.Level > depth) continue;
      std::string frag = e.Fragment;
      if (!conv.Known(e.Path, "")) {
        log.Warn("contents entry \"" + e.Title + "\" points outside the book's text; left out");
        continue;
      }
      if (!frag.empty() && !conv.Known(e.Path, frag)) frag.clear();
      std::string anchor = conv.Target(e.Path, frag);
      std::string title = EscapeMarkdown(text.Filter(e.Title));
      std::string quote;
      for (int l = 1; l < e.Level; ++l) quote += "> ";
      lines.push_back(quote + "[" + title + "](#" + anchor + ") [](#" + anchor + " \"page\")");
    }
    if (!lines.empty()) {
      // Links to a navigation document of the spine land on this page.
      std::string id = "contents.page";
      for (auto &d : docs)
        if (d.Path == pkg.NavPath && !d.Doc) id = conv.Target(pkg.NavPath, "");
      conv.Place(id);
      contentsMd = "# " + EscapeMarkdown(text.Filter(heading)) + " {#" + id + "}\n";
      for (auto &l : lines) contentsMd += "\n" + l + "\n";
    }
  }

  // Where the contents page goes: at the navigation's place in the spine,
  // else just before the first document it lists.
  size_t contentsAt = docs.size();
  for (size_t i = 0; i < docs.size(); ++i)
    if (docs[i].Stem == "contents" && !docs[i].Doc) contentsAt = i;
  if (contentsAt == docs.size() && !contentsMd.empty()) {
    contentsAt = 0;
    for (size_t i = 0; i < docs.size(); ++i)
      if (docs[i].Path == pkg.Contents[0].Path) {
        contentsAt = i;
        break;
      }
  }

  std::vector<std::string> order;
  int number = 0;
  auto addText = [&](const std::string &stem, const std::string &md) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", ++number);
    std::string name = prefix + stem + ".md";
    files.push_back({name, md});
    order.push_back(name);
  };
  for (size_t i = 0; i <= docs.size(); ++i) {
    if (i == contentsAt && !contentsMd.empty())
      addText("contents", order.empty() ? contentsMd : "<!-- pagebreak -->\n\n" + contentsMd);
    if (i == docs.size()) break;
    if (!docs[i].Doc) continue;
    std::string md = conv.Convert(docs[i], order.empty());
    if (md.empty()) continue;
    addText(docs[i].Stem, md);
    folder.Origins[order.back()] = conv.Origins();
  }
  std::string rest = conv.Leftover();
  if (!rest.empty()) {
    if (order.empty()) addText("end", rest);
    else
      for (auto &f : files)
        if (f.first == order.back()) f.second += "\n" + rest;
  }
  if (order.empty())
    throw EpubError(unreadable.empty() ? std::string("no document of the spine has any text")
                                       : "no document of the spine has any text: " + unreadable);

  // Files the given settings name come from the settings file's folder.
  std::string settingsDir = FolderOf(settingsFile);
  for (auto &u : user) {
    if (u.Name != "cover" && u.Name != "background" && u.Name != "anime" && u.Name != "locale") continue;
    std::string from = settingsDir.empty() ? u.Value : settingsDir + "/" + u.Value;
    files.push_back({u.Value, ReadSourceFile(from, from)});
  }
  for (auto &u : user)
    if (u.Name == "text" || u.Name == "digits")
      throw BuildError(settingsFile, 0, "setting \"" + u.Name + "\" cannot be given for an EPUB");

  std::string settings = "# Made from an EPUB; settings given with --settings come last.\n";
  for (auto &g : gen) settings += g.Name + " = " + g.Value + "\n";
  std::string list;
  for (auto &o : order) list += (list.empty() ? "" : ", ") + o;
  settings += "text = " + list + "\n";
  for (auto &u : user) settings += u.Name + " = " + u.Value + "\n";
  folder.Files.push_back({"book.txt", settings});
  for (auto &f : files) folder.Files.push_back(f);
  folder.Warnings = log.Warnings;
  return folder;
}

void WriteSourceFiles(const TSourceFolder &folder, const std::string &dir) {
  for (auto &f : folder.Files) {
    // Names are made by the reader, never taken from the zip; checked all the same.
    if (f.first.empty() || f.first[0] == '/' || f.first.find("..") != std::string::npos)
      throw BuildError(f.first, 0, "is not a name inside the folder");
    for (size_t slash = f.first.find('/'); slash != std::string::npos; slash = f.first.find('/', slash + 1)) {
      std::string sub = dir + "/" + f.first.substr(0, slash);
      if (mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST)
        throw BuildError(sub, 0, std::string("cannot be made: ") + std::strerror(errno));
    }
    // A folder of our own, just made: each file is new to it.
    const std::string path = dir + "/" + f.first;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw BuildError(path, 0, std::string("cannot be written: ") + std::strerror(errno));
    int code = 0;
    for (size_t done = 0; done < f.second.size() && code == 0;) {
      const ssize_t n = write(fd, f.second.data() + done, f.second.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else if (n < 0 && errno != EINTR) code = errno;
    }
    if (close(fd) != 0 && code == 0) code = errno;
    if (code != 0) throw BuildError(path, 0, std::string("cannot be written: ") + std::strerror(code));
  }
}

void WriteSourceFolder(const TSourceFolder &folder, const std::string &dir) {
  struct stat st;
  const bool exists = stat(dir.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISDIR(st.st_mode)) throw BuildError(dir, 0, "exists and is not a folder");
    DIR *d = opendir(dir.c_str());
    if (!d) throw BuildError(dir, 0, "cannot be read");
    bool empty = true;
    while (dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") empty = false;
    closedir(d);
    if (!empty) throw BuildError(dir, 0, "is not empty; import writes into a new folder");
  }
  // Written into a folder of its own beside the target and renamed at the
  // end: a run stopped half way (a full disk, a kill) leaves no half folder
  // under the name asked for.
  std::string target = dir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  RemoveStaleTemporaries(target);
  std::string work;
  for (int attempt = 0; work.empty(); ++attempt) {
    std::string name = TemporaryNameFor(target);
    if (mkdir(name.c_str(), 0777) == 0) work = name;
    else if (errno != EEXIST || attempt >= 100)
      throw BuildError(dir, 0, std::string("cannot be made: ") + std::strerror(errno));
  }
  try {
    WriteSourceFiles(folder, work);
    // rename() replaces an empty folder; one made meanwhile and filled is kept.
    if (std::rename(work.c_str(), target.c_str()) != 0)
      throw BuildError(dir, 0, std::string("cannot be made: ") + std::strerror(errno));
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    throw;
  }
}
