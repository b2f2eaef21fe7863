// libxml2 for the EPUB reader: documents owned by RAII handles, parsed
// without network or entity expansion, and small helpers that look at local
// names, so that namespace prefixes do not matter.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>

struct TXmlDocFree {
  void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using TXmlDoc = std::unique_ptr<xmlDoc, TXmlDocFree>;

// Well-formed XML only; null when it is not.
TXmlDoc ParseXml(const std::string &bytes);
// XML first, then libxml2's HTML parser for content that is not well-formed
// (it always yields a tree, maybe empty). recovered tells which was used.
TXmlDoc ParseXhtml(const std::string &bytes, bool &recovered);

// The element's local name in lower case ("dc:title" -> "title").
std::string NameOf(const xmlNode *n);
bool IsElement(const xmlNode *n, const char *localName = nullptr);
// An attribute by local name ("href"; "epub:type" matches the type
// attribute of the epub namespace or one named so literally); empty if none.
std::string AttrOf(const xmlNode *n, const char *name);
bool HasAttr(const xmlNode *n, const char *name);
// All the text below the node.
std::string TextOf(const xmlNode *n);
// The first child element of that local name, or null.
xmlNode *ChildNamed(const xmlNode *n, const char *localName);
// Whitespace at both ends removed and runs inside made one space.
std::string CollapseSpaces(const std::string &s);
