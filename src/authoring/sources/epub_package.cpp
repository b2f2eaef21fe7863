/*
 * Turns an opened EPUB archive into a TEpubPackage. ReadPackage runs the steps in a fixed order:
 * mimetype check, package document, metadata, manifest, spine, contents. The manifest has to be
 * filled before the cover, the spine and the NCX, because those name their targets by manifest id.
 * A failure that leaves nothing to read throws EpubError, while lesser ones go to the log and
 * reading goes on. The two contents readers append to the same Contents list, and the NCX is tried
 * only while that list is still empty.
 */
#include "authoring/sources/epub_package.h"

#include "authoring/sources/epub_xml.h"

#include <set>

// Compares whole words, case included, so "toc" is found in "landmarks toc" but not in
// "toc-brief". In the first case the word at 0 to 9 fails and the search starts again at 10. Two
// separators in a row give an empty word, which matches only an empty search word.
bool HasWord(const std::string &words, const std::string &word) {
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = words.size();
    if (words.compare(start, end - start, word) == 0) return true;
    start = end + 1;
  }
  return false;
}

namespace {

std::string Trim(const std::string &s) { return CollapseSpaces(s); }

// Only a mimetype that is there and says something else stops the reading. One that is absent, or
// not the first member, costs a warning.
void CheckMimetype(TEpubArchive &zip, TEpubLog &log) {
  if (!zip.Has("mimetype")) {
    log.Warn("the book has no \"mimetype\" member; read as an EPUB all the same");
    return;
  }
  std::string type = Trim(zip.Read("mimetype"));
  if (type != "application/epub+zip")
    throw EpubError("is not an EPUB: its mimetype is \"" + type.substr(0, 60) + "\", not \"application/epub+zip\"");
  if (zip.Names().empty() || zip.Names()[0] != "mimetype")
    log.Warn("\"mimetype\" is not the first member of the zip; read all the same");
}

// A container that exists is binding: if it is malformed or names no usable package, this throws
// and does not fall back to looking for an .opf member.
std::string PackagePathOf(TEpubArchive &zip, TEpubLog &log) {
  if (zip.Has("META-INF/container.xml")) {
    TXmlDoc doc = ParseXml(zip.Read("META-INF/container.xml"));
    if (!doc) throw EpubError("META-INF/container.xml is not well-formed XML");
    xmlNode *root = xmlDocGetRootElement(doc.get());
    xmlNode *files = ChildNamed(root, "rootfiles");
    for (xmlNode *f = files ? files->children : nullptr; f; f = f->next) {
      if (!IsElement(f, "rootfile")) continue;
      std::string type = AttrOf(f, "media-type");
      // A rootfile without a media type is taken as the package. One with another type is passed
      // over, and the first that remains wins.
      if (!type.empty() && type != "application/oebps-package+xml") continue;
      // The full-path counts from the root of the zip, not from META-INF, hence the empty base.
      std::string path = ResolveHref("", AttrOf(f, "full-path"));
      if (path.empty()) throw EpubError("the package document named in META-INF/container.xml lies outside the book");
      return path;
    }
    throw EpubError("META-INF/container.xml names no package document");
  }
  // Without a container, a single .opf member is the package.
  std::string found;
  // The ending is compared with its case, and the name must have something before it. Two
  // candidates are an error, since nothing tells which one is the book.
  for (auto &n : zip.Names())
    if (n.size() > 4 && n.substr(n.size() - 4) == ".opf") {
      if (!found.empty()) throw EpubError("META-INF/container.xml is missing and the book has several .opf files");
      found = n;
    }
  if (found.empty()) throw EpubError("META-INF/container.xml is missing and no package document (.opf) was found");
  log.Warn("META-INF/container.xml is missing; the package document " + found + " is used");
  return found;
}

// EPUB 3 navigation: <nav epub:type="toc"> with nested <ol>.
void ReadNavList(xmlNode *ol, int level, const std::string &base, std::vector<TNavEntry> &out, int depth) {
  // Bounds the recursion on deeply nested lists. The top list has depth 0 and level 1, so entries
  // down to level 21 are kept and deeper ones are dropped without a warning.
  if (depth > 20) return;
  for (xmlNode *li = ol ? ol->children : nullptr; li; li = li->next) {
    if (!IsElement(li, "li")) continue;
    TNavEntry e;
    e.Level = level;
    // A link sets the title even if a span gave one before it, while a span counts only as long as
    // there is no title. This covers headings in the contents that link nowhere: they keep a title
    // and an empty Path.
    for (xmlNode *c = li->children; c; c = c->next) {
      if (IsElement(c, "a")) {
        std::string href = AttrOf(c, "href");
        e.Title = Trim(TextOf(c));
        e.Path = ResolveHref(base, href);
        // The fragment is kept apart from the member name: "ch1.xhtml#s2" gives the Fragment "s2".
        size_t hash = href.find('#');
        if (hash != std::string::npos) e.Fragment = href.substr(hash + 1);
        // Such a link points into the navigation document itself, not to a chapter, so the entry
        // stays without a Path.
        if (href.empty() || href[0] == '#') e.Path.clear();
      } else if (IsElement(c, "span") && e.Title.empty()) {
        e.Title = Trim(TextOf(c));
      }
    }
    // The entry goes in before its sublist, which keeps Contents in reading order with parents
    // ahead of children. An untitled item is left out, but its sublist is still read one level
    // deeper.
    if (!e.Title.empty()) out.push_back(e);
    if (xmlNode *sub = ChildNamed(li, "ol")) ReadNavList(sub, level + 1, base, out, depth + 1);
  }
}

// Searches depth first in document order and returns the first match, passing over other nav
// elements such as landmarks. The node belongs to the document, so the caller must keep that alive
// while using it.
xmlNode *FindTocNav(xmlNode *n, int depth) {
  if (!n || depth > 40) return nullptr;
  for (xmlNode *c = n->children; c; c = c->next) {
    if (!IsElement(c)) continue;
    if (NameOf(c) == "nav" && HasWord(AttrOf(c, "epub:type"), "toc")) return c;
    if (xmlNode *f = FindTocNav(c, depth + 1)) return f;
  }
  return nullptr;
}

void ReadNav(TEpubArchive &zip, TEpubPackage &p, TEpubLog &log) {
  TXmlDoc doc;
  try {
    bool recovered = false;
    doc = ParseXhtml(zip.Read(p.NavPath), recovered);
  } catch (const EpubTotalError &) {
    throw;
  } catch (const EpubError &e) {
    log.Warn(std::string("the navigation document cannot be read: ") + e.what());
    return;
  }
  xmlNode *nav = doc ? FindTocNav(xmlDocGetRootElement(doc.get()), 0) : nullptr;
  if (!nav) {
    log.Warn("the navigation document " + p.NavPath + " has no <nav epub:type=\"toc\">");
    return;
  }
  // Takes the heading from the direct children of the nav, h1 to h6; the first with any text wins.
  for (xmlNode *c = nav->children; c; c = c->next) {
    std::string name = NameOf(c);
    if (IsElement(c) && name.size() == 2 && name[0] == 'h' && p.ContentsTitle.empty()) p.ContentsTitle = Trim(TextOf(c));
  }
  // A nav without a list adds nothing, which leaves ReadPackage free to try the NCX.
  ReadNavList(ChildNamed(nav, "ol"), 1, FolderOf(p.NavPath), p.Contents, 0);
}

// EPUB 2 NCX: navMap of nested navPoints.
void ReadNavPoints(xmlNode *parent, int level, const std::string &base, std::vector<TNavEntry> &out, int depth) {
  // The same depth limit as in ReadNavList.
  if (depth > 20) return;
  for (xmlNode *np = parent ? parent->children : nullptr; np; np = np->next) {
    if (!IsElement(np, "navpoint")) continue;
    TNavEntry e;
    e.Level = level;
    xmlNode *label = ChildNamed(np, "navlabel");
    e.Title = Trim(TextOf(label ? ChildNamed(label, "text") : nullptr));
    std::string src = AttrOf(ChildNamed(np, "content"), "src");
    e.Path = ResolveHref(base, src);
    size_t hash = src.find('#');
    if (hash != std::string::npos) e.Fragment = src.substr(hash + 1);
    // As with the EPUB 3 list, a point without a title is dropped while the points nested in it
    // are still read.
    if (!e.Title.empty()) out.push_back(e);
    ReadNavPoints(np, level + 1, base, out, depth + 1);
  }
}

// A book can be read without contents, so a broken NCX is logged and Contents stays as it was.
// Only an EpubTotalError gets through from the parsing step.
void ReadNcx(TEpubArchive &zip, const std::string &path, TEpubPackage &p, TEpubLog &log) {
  TXmlDoc doc;
  try {
    doc = ParseXml(zip.Read(path));
  } catch (const EpubTotalError &) {
    throw;
  } catch (const EpubError &e) {
    log.Warn(std::string("the NCX cannot be read: ") + e.what());
    return;
  }
  if (!doc) {
    log.Warn("the NCX " + path + " is not well-formed XML; the book has no contents page");
    return;
  }
  xmlNode *root = xmlDocGetRootElement(doc.get());
  ReadNavPoints(ChildNamed(root, "navmap"), 1, FolderOf(path), p.Contents, 0);
}

} // namespace

TEpubPackage ReadPackage(TEpubArchive &zip, TEpubLog &log) {
  CheckMimetype(zip, log);
  TEpubPackage p;
  p.PackagePath = PackagePathOf(zip, log);
  if (!zip.Has(p.PackagePath)) throw EpubError("the package document " + p.PackagePath + " is missing");
  TXmlDoc doc = ParseXml(zip.Read(p.PackagePath));
  if (!doc) throw EpubError("the package document " + p.PackagePath + " is not well-formed XML");
  xmlNode *root = xmlDocGetRootElement(doc.get());
  if (!IsElement(root, "package")) throw EpubError("the package document " + p.PackagePath + " has no <package>");
  // Manifest links are relative to the folder of the package document, not to the root of the zip.
  const std::string base = FolderOf(p.PackagePath);

  // Metadata.
  std::string coverId;
  // The first identifier with text is taken for the time being, and one whose id matches this
  // attribute replaces it. With unique-identifier "uid", identifiers with the ids "isbn", "uid"
  // and "doi" leave the second.
  std::string uniqueId = AttrOf(root, "unique-identifier");
  if (xmlNode *meta = ChildNamed(root, "metadata")) {
    for (xmlNode *m = meta->children; m; m = m->next) {
      if (!IsElement(m)) continue;
      std::string name = NameOf(m);
      std::string text = Trim(TextOf(m));
      // For the single-valued fields the first element with text wins; creators are all collected.
      if (name == "title" && p.Title.empty()) p.Title = text;
      else if (name == "creator" && !text.empty()) p.Creators.push_back(text);
      else if (name == "publisher" && p.Publisher.empty()) p.Publisher = text;
      else if (name == "language" && p.Language.empty()) p.Language = text;
      else if (name == "identifier" && !text.empty() && (p.Identifier.empty() || AttrOf(m, "id") == uniqueId))
        p.Identifier = text;
      else if (name == "meta" && AttrOf(m, "name") == "cover") coverId = AttrOf(m, "content");
    }
  }

  // Manifest.
  std::map<std::string, std::string> idOfPath;
  std::string ncxId;
  if (xmlNode *man = ChildNamed(root, "manifest")) {
    for (xmlNode *it = man->children; it; it = it->next) {
      if (!IsElement(it, "item")) continue;
      TManifestItem item;
      item.Id = AttrOf(it, "id");
      std::string href = AttrOf(it, "href");
      item.Path = ResolveHref(base, href);
      item.MediaType = AttrOf(it, "media-type");
      item.Properties = AttrOf(it, "properties");
      // Without an id nothing can refer to the item.
      if (item.Id.empty()) continue;
      if (item.Path.empty()) {
        log.Warn("manifest item \"" + item.Id + "\" (" + href.substr(0, 80) + ") lies outside the book; ignored");
        continue;
      }
      if (HasWord(item.Properties, "cover-image")) p.CoverPath = item.Path;
      if (HasWord(item.Properties, "nav")) p.NavPath = item.Path;
      if (item.MediaType == "application/x-dtbncx+xml") ncxId = item.Id;
      // When an id occurs twice, the later item replaces the earlier.
      p.Manifest[item.Id] = item;
    }
  }
  // The older way to name a cover, by id in the metadata, counts only if no manifest item is
  // marked cover-image. The id could not be looked up sooner, as the metadata is read before the
  // manifest.
  if (p.CoverPath.empty() && !coverId.empty()) {
    auto it = p.Manifest.find(coverId);
    if (it != p.Manifest.end()) p.CoverPath = it->second.Path;
    else log.Warn("the cover named in the metadata (\"" + coverId + "\") is not in the manifest");
  }

  // Spine: linear items in order, then the non-linear ones.
  std::vector<std::string> later;
  std::set<std::string> seen;
  xmlNode *spine = ChildNamed(root, "spine");
  if (!spine) throw EpubError("the package document has no spine");
  // The spine's own reference to the NCX takes precedence over one found by its media type.
  if (!AttrOf(spine, "toc").empty()) ncxId = AttrOf(spine, "toc");
  for (xmlNode *ref = spine->children; ref; ref = ref->next) {
    if (!IsElement(ref, "itemref")) continue;
    std::string idref = AttrOf(ref, "idref");
    auto it = p.Manifest.find(idref);
    if (it == p.Manifest.end()) {
      log.Warn("spine item \"" + idref + "\" is not in the manifest; left out");
      continue;
    }
    const std::string &path = it->second.Path;
    if (!zip.Has(path)) {
      log.Warn("spine item " + path + " is missing from the book; left out");
      continue;
    }
    // A document counts once, by path, at its first place in the spine, even if two manifest ids
    // lead to it. Without this its text would appear twice.
    if (!seen.insert(path).second) continue;
    if (AttrOf(ref, "linear") == "no") later.push_back(path);
    else p.Spine.push_back(path);
  }
  // A spine of a, notes with linear "no", and b becomes a, b, notes.
  for (auto &l : later) p.Spine.push_back(l);
  if (p.Spine.empty()) throw EpubError("the spine holds no document the book has");

  // Contents: the EPUB 3 navigation, else the NCX.
  if (!p.NavPath.empty() && zip.Has(p.NavPath)) ReadNav(zip, p, log);
  // Also reached when the navigation document exists but could not be read or gave no titled
  // entry. A ContentsTitle found there is kept.
  if (p.Contents.empty() && !ncxId.empty()) {
    auto it = p.Manifest.find(ncxId);
    if (it != p.Manifest.end() && zip.Has(it->second.Path)) ReadNcx(zip, it->second.Path, p, log);
  }
  return p;
}
