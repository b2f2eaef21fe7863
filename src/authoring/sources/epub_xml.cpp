/*
 * Parses XML or XHTML bytes into libxml2 trees and reads names, attributes and text from them.
 * ParseXhtml tries ParseXml first and turns to the HTML parser only when that gives no root
 * element. The two parsers name prefixed nodes differently, and NameOf and FindAttr hide the
 * difference from the other helpers. Nodes belong to the TXmlDoc, so pointers to them must not
 * outlive it.
 */
#include "authoring/sources/epub_xml.h"
#include "base/text.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <climits>
#include <cstring>

namespace {

// libxml2 takes the length as an int; a larger size is capped, not wrapped to a negative number.
int SizeOf(const std::string &bytes) { return bytes.size() > INT_MAX ? INT_MAX : static_cast<int>(bytes.size()); }

void Silence(void *, const char *, ...) {}

struct TQuiet {
  TQuiet() { xmlSetGenericErrorFunc(nullptr, Silence); }
};

} // namespace

TXmlDoc ParseXml(const std::string &bytes) {
  // A static local, so the handler is installed on the first call only. ParseXhtml comes through
  // here too, before its HTML parse.
  static TQuiet quiet;
  // No entity substitution and no DTD loading: nothing outside the bytes is
  // read, and entity expansion cannot grow without bound.
  return TXmlDoc(xmlReadMemory(bytes.data(), SizeOf(bytes), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
}

TXmlDoc ParseXhtml(const std::string &bytes, bool &recovered) {
  recovered = false;
  TXmlDoc doc = ParseXml(bytes);
  // A document without a root element counts as a failure as well, and is parsed again as HTML.
  if (doc && xmlDocGetRootElement(doc.get())) return doc;
  recovered = true;
  return TXmlDoc(htmlReadMemory(bytes.data(), SizeOf(bytes), nullptr, "UTF-8",
                                HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
}

std::string NameOf(const xmlNode *n) {
  if (!n || !n->name) return "";
  std::string s = reinterpret_cast<const char *>(n->name);
  // An XML parse keeps the prefix apart from the name, but an HTML parse can leave "dc:title"
  // whole.
  size_t colon = s.rfind(':');
  if (colon != std::string::npos) s = s.substr(colon + 1);
  return AsciiLower(s);
}

// NameOf lowers the case, so localName must be given in lower case to match. Without a localName,
// any element will do.
bool IsElement(const xmlNode *n, const char *localName) {
  if (!n || n->type != XML_ELEMENT_NODE) return false;
  return !localName || NameOf(n) == localName;
}

static const xmlAttr *FindAttr(const xmlNode *n, const char *name) {
  // Only element nodes have a properties list; other node types are laid out differently, so the
  // type is tested before the field is read.
  if (!n || n->type != XML_ELEMENT_NODE) return nullptr;
  const char *colon = std::strchr(name, ':');
  for (const xmlAttr *a = n->properties; a; a = a->next) {
    const char *an = reinterpret_cast<const char *>(a->name);
    if (colon) {
      // "epub:type": the namespaced attribute, or the literal name an HTML parse keeps.
      if (std::strcmp(an, name) == 0) return a;
      // The lengths are compared as well, because strncmp over the 4 letters of "epub" alone would
      // also accept a prefix such as "epubx". The prefix counts as written, not the namespace
      // address it stands for.
      if (a->ns && a->ns->prefix && std::strcmp(an, colon + 1) == 0 &&
          std::strlen(reinterpret_cast<const char *>(a->ns->prefix)) == static_cast<size_t>(colon - name) &&
          std::strncmp(reinterpret_cast<const char *>(a->ns->prefix), name, colon - name) == 0)
        return a;
    } else if (std::strcmp(an, name) == 0 && !a->ns) {
      return a;
    }
  }
  // A plain name also finds the attribute in another namespace (xml:lang, xlink:href).
  if (!colon)
    for (const xmlAttr *a = n->properties; a; a = a->next)
      if (std::strcmp(reinterpret_cast<const char *>(a->name), name) == 0) return a;
  return nullptr;
}

bool HasAttr(const xmlNode *n, const char *name) { return FindAttr(n, name) != nullptr; }

namespace {

// Text and CDATA below a node; entity references are not followed, so a
// document's own entities cannot multiply its size.
void GatherText(const xmlNode *n, std::string &out, int depth) {
  // Bounds the recursion on deeply nested documents; text below that depth is left out.
  if (depth > 400) return;
  // Walks the node and its later siblings, so callers pass a first child, not the node they ask
  // about.
  for (const xmlNode *c = n; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) out += reinterpret_cast<const char *>(c->content);
    } else if (c->type == XML_ELEMENT_NODE || c->type == XML_ATTRIBUTE_NODE) {
      GatherText(c->children, out, depth + 1);
    }
  }
}

} // namespace

std::string AttrOf(const xmlNode *n, const char *name) {
  const xmlAttr *a = FindAttr(n, name);
  if (!a) return "";
  std::string s;
  GatherText(a->children, s, 0);
  return s;
}

std::string TextOf(const xmlNode *n) {
  if (!n) return "";
  std::string s;
  // A text node holds its content itself and has no children to gather from.
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    if (n->content) s = reinterpret_cast<const char *>(n->content);
    return s;
  }
  GatherText(n->children, s, 0);
  return s;
}

xmlNode *ChildNamed(const xmlNode *n, const char *localName) {
  if (!n) return nullptr;
  for (xmlNode *c = n->children; c; c = c->next)
    if (IsElement(c, localName)) return c;
  return nullptr;
}

std::string CollapseSpaces(const std::string &s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      space = true;
    } else {
      // A space is written only once a later character needs it, which drops those at both ends: "
      // a \n b " gives "a b".
      if (space && !out.empty()) out.push_back(' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}
