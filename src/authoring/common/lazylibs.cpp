// The libraries only the authoring commands use – cmark-gfm for Markdown,
// libxml2 and libzip for EPUB, libhyphen – are not linked: the functions the
// tool calls are defined here and load their library on the first call, so
// the reading commands start without them and without what they bring along
// (ICU, libcrypto, liblzma …). Each forwarder has the signature of the
// library's own header, which the compiler holds it to.
//
// The sonames are those of the libraries found when the build was configured
// (cmake/LazyLibraries.cmake); the Debian package depends on them.
#if QUORLIN_LAZY_LIBRARIES

#include "base/environment.h"
#include "base/errors.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <dlfcn.h>
#include <hyphen.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Not a build or EPUB error: nothing the sources can mend, so no caller
// turns it into a warning; main prints it and the tool exits with 1.
class EMissingLibrary : public EQuorlin {
public:
  using EQuorlin::EQuorlin;
};

// One library and its loading state. Handle goes from null to loaded once and is never closed, so
// the function pointers the forwarders keep in their statics stay valid until the process ends.
// The mutex member makes the struct uncopyable; it is handed around by reference, and all
// forwarders of a library share the one object.
struct TLazyLibrary {
  // Only the pointers are kept, not the texts, so the arguments must live as long as the object;
  // string literals do. Leaving out first means that no other library has to be opened beforehand.
  TLazyLibrary(const char *soname, const char *package, const char *neededFor, TLazyLibrary *first = nullptr)
      : Soname(soname), Package(package), NeededFor(neededFor), First(first) {}
  const char *Soname;
  const char *Package; // empty when the build did not come from Debian packages
  const char *NeededFor;
  // Open follows this pointer recursively, so a chain of them must end in null and never lead back
  // to its start.
  TLazyLibrary *First; // loaded before this one (its dependency)
  // Guards Handle. Each library has its own lock, so a thread loading one library does not hold up
  // a thread that needs another.
  std::mutex Lock;
  // Stays null after a failed load, so the next call tries again instead of remembering the
  // failure.
  void *Handle = nullptr;
};

// These globals must be constructed before a forwarder uses them. The order of construction across
// source files is not defined, so no static initialiser elsewhere may call a forwarder.
TLazyLibrary Xml{QUORLIN_XML_SONAME, QUORLIN_XML_PACKAGE, "EPUB import needs"};
TLazyLibrary Zip{QUORLIN_ZIP_SONAME, QUORLIN_ZIP_PACKAGE, "EPUB import needs"};
TLazyLibrary Cmark{QUORLIN_CMARK_SONAME, QUORLIN_CMARK_PACKAGE, "Markdown sources need"};
// Naming Cmark as the dependency gets it opened first. When the core library is absent, the error
// therefore names that library and its package, not the extensions.
TLazyLibrary CmarkExtensions{QUORLIN_CMARK_EXTENSIONS_SONAME, QUORLIN_CMARK_EXTENSIONS_PACKAGE,
                             "Markdown sources need", &Cmark};
TLazyLibrary Hyphen{QUORLIN_HYPHEN_SONAME, QUORLIN_HYPHEN_PACKAGE, "hyphenation needs"};

// Puts the message together and throws, so the callers need no path for a failed load. With the
// soname libx.so, the package libx and the reason "no such file", a Zip entry would read "EPUB
// import needs libx.so (Debian package libx): no such file". With an empty package the bracket is
// left out.
[[noreturn]] void Missing(const TLazyLibrary &lib, const std::string &why) {
  std::string what = std::string(lib.NeededFor) + " " + lib.Soname;
  if (*lib.Package) what += std::string(" (Debian package ") + lib.Package + ")";
  throw EMissingLibrary(what + ": " + why);
}

// Returns the handle of a loaded library, loading it if need be, and throws EMissingLibrary
// instead of returning null. The dependency is opened before this library's own lock is taken and
// its lock is released again on return, so a thread never holds two of these locks and they cannot
// deadlock on each other.
void *Open(TLazyLibrary &lib) {
  if (lib.First) Open(*lib.First);
  std::lock_guard<std::mutex> hold(lib.Lock);
  // Tested under the lock: when two threads make their first calls together, the second waits here
  // and then finds the handle already set.
  if (!lib.Handle) {
    // A copy, so that the suffix added for the tests changes only what is looked for; the error
    // message still shows the real soname.
    std::string name = lib.Soname;
    // For the tests of a missing library: that soname is looked for under a
    // name no library has.
    if (name == EnvValue(TEnvVar::TestHideLibrary)) name += ".hidden";
    // RTLD_NOW resolves the library's undefined functions at once, so an unusable library fails
    // here with a message and not in the middle of a later call. RTLD_LOCAL keeps its symbols out
    // of the global lookup; Symbol reaches them through the handle.
    lib.Handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.Handle) {
      // Reading dlerror also clears it, so the text is fetched once and kept; a second call would
      // return null.
      const char *why = dlerror();
      Missing(lib, why ? why : "it does not load");
    }
  }
  return lib.Handle;
}

// Finds one function by its plain name, loading the library first where needed. The result is
// untyped; the macro casts it to the type the header declares for that name.
void *Symbol(TLazyLibrary &lib, const char *name) {
  void *handle = Open(lib);
  // Drops an error left over from an earlier dl call. Whether the lookup worked is decided by the
  // pointer alone, which is enough because a function has no null address.
  dlerror();
  void *symbol = dlsym(handle, name);
  // Reached when the library loads but lacks the function, for example "it has no zip_discard";
  // the soname in front tells which library was found.
  if (!symbol) Missing(lib, std::string("it has no ") + name);
  return symbol;
}

} // namespace

// Defines NAME with the header's signature; the library's function is looked
// up once, on the first call.
#define QUORLIN_LAZY(lib, type, name, params, args)                                         \
  type name params {                                                                      \
    static const auto real = reinterpret_cast<decltype(&name)>(Symbol(lib, #name));       \
    return real args;                                                                     \
  }

extern "C" {

// On its first call this forwarder runs Symbol(Cmark, "cmark_parser_new") and keeps the pointer in
// a static; later calls go straight through it. C++ initialises such a static once even with
// several threads, and if Symbol throws, it counts as uninitialised and the next call tries again.
// The extern "C" block matters because dlsym needs the unmangled name. A further library function
// used by the tool needs its own line here with the parameters in the header's order, under the
// library that exports it.
QUORLIN_LAZY(Cmark, cmark_parser *, cmark_parser_new, (int options), (options))
QUORLIN_LAZY(Cmark, void, cmark_parser_free, (cmark_parser * parser), (parser))
QUORLIN_LAZY(Cmark, void, cmark_parser_feed, (cmark_parser * parser, const char *buffer, size_t len),
             (parser, buffer, len))
QUORLIN_LAZY(Cmark, cmark_node *, cmark_parser_finish, (cmark_parser * parser), (parser))
QUORLIN_LAZY(Cmark, int, cmark_parser_attach_syntax_extension,
             (cmark_parser * parser, cmark_syntax_extension *extension), (parser, extension))
QUORLIN_LAZY(Cmark, cmark_syntax_extension *, cmark_find_syntax_extension, (const char *name), (name))
QUORLIN_LAZY(Cmark, cmark_iter *, cmark_iter_new, (cmark_node * root), (root))
QUORLIN_LAZY(Cmark, void, cmark_iter_free, (cmark_iter * iter), (iter))
QUORLIN_LAZY(Cmark, cmark_event_type, cmark_iter_next, (cmark_iter * iter), (iter))
QUORLIN_LAZY(Cmark, cmark_node *, cmark_iter_get_node, (cmark_iter * iter), (iter))
QUORLIN_LAZY(Cmark, void, cmark_node_free, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, cmark_node *, cmark_node_first_child, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, cmark_node *, cmark_node_last_child, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, cmark_node *, cmark_node_next, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, cmark_node_type, cmark_node_get_type, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, const char *, cmark_node_get_type_string, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, const char *, cmark_node_get_literal, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, int, cmark_node_set_literal, (cmark_node * node, const char *content), (node, content))
QUORLIN_LAZY(Cmark, int, cmark_node_set_url, (cmark_node * node, const char *url), (node, url))
QUORLIN_LAZY(Cmark, int, cmark_node_set_title, (cmark_node * node, const char *title), (node, title))
QUORLIN_LAZY(Cmark, int, cmark_node_set_fence_info, (cmark_node * node, const char *info), (node, info))
QUORLIN_LAZY(Cmark, int, cmark_node_get_heading_level, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, cmark_list_type, cmark_node_get_list_type, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, int, cmark_node_get_list_start, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, const char *, cmark_node_get_fence_info, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, int, cmark_node_get_fenced, (cmark_node * node, int *length, int *offset, char *character),
             (node, length, offset, character))
QUORLIN_LAZY(Cmark, const char *, cmark_node_get_url, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, const char *, cmark_node_get_title, (cmark_node * node), (node))
QUORLIN_LAZY(Cmark, int, cmark_node_get_start_line, (cmark_node * node), (node))

QUORLIN_LAZY(CmarkExtensions, void, cmark_gfm_core_extensions_ensure_registered, (void), ())
QUORLIN_LAZY(CmarkExtensions, uint16_t, cmark_gfm_extensions_get_table_columns, (cmark_node * node), (node))
QUORLIN_LAZY(CmarkExtensions, uint8_t *, cmark_gfm_extensions_get_table_alignments, (cmark_node * node), (node))
QUORLIN_LAZY(CmarkExtensions, int, cmark_gfm_extensions_get_table_row_is_header, (cmark_node * node), (node))
QUORLIN_LAZY(CmarkExtensions, bool, cmark_gfm_extensions_get_tasklist_item_checked, (cmark_node * node), (node))

QUORLIN_LAZY(Xml, xmlDocPtr, xmlReadMemory,
             (const char *buffer, int size, const char *URL, const char *encoding, int options),
             (buffer, size, URL, encoding, options))
QUORLIN_LAZY(Xml, htmlDocPtr, htmlReadMemory,
             (const char *buffer, int size, const char *URL, const char *encoding, int options),
             (buffer, size, URL, encoding, options))
QUORLIN_LAZY(Xml, void, xmlFreeDoc, (xmlDocPtr cur), (cur))
QUORLIN_LAZY(Xml, xmlNodePtr, xmlDocGetRootElement, (const xmlDoc *doc), (doc))
QUORLIN_LAZY(Xml, void, xmlSetGenericErrorFunc, (void *ctx, xmlGenericErrorFunc handler), (ctx, handler))

QUORLIN_LAZY(Zip, zip_source_t *, zip_source_buffer_create,
             (const void *data, zip_uint64_t len, int freep, zip_error_t *error), (data, len, freep, error))
QUORLIN_LAZY(Zip, void, zip_source_free, (zip_source_t * source), (source))
QUORLIN_LAZY(Zip, zip_t *, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t *error),
             (source, flags, error))
QUORLIN_LAZY(Zip, void, zip_discard, (zip_t * archive), (archive))
QUORLIN_LAZY(Zip, zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags))
QUORLIN_LAZY(Zip, const char *, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
             (archive, index, flags))
QUORLIN_LAZY(Zip, zip_file_t *, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
             (archive, index, flags))
QUORLIN_LAZY(Zip, zip_int64_t, zip_fread, (zip_file_t * file, void *buffer, zip_uint64_t len), (file, buffer, len))
QUORLIN_LAZY(Zip, int, zip_fclose, (zip_file_t * file), (file))
QUORLIN_LAZY(Zip, const char *, zip_strerror, (zip_t * archive), (archive))
QUORLIN_LAZY(Zip, const char *, zip_file_strerror, (zip_file_t * file), (file))
QUORLIN_LAZY(Zip, void, zip_stat_init, (zip_stat_t * st), (st))
QUORLIN_LAZY(Zip, int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t *st),
             (archive, index, flags, st))
QUORLIN_LAZY(Zip, void, zip_error_init, (zip_error_t * error), (error))
QUORLIN_LAZY(Zip, void, zip_error_fini, (zip_error_t * error), (error))
QUORLIN_LAZY(Zip, const char *, zip_error_strerror, (zip_error_t * error), (error))

QUORLIN_LAZY(Hyphen, HyphenDict *, hnj_hyphen_load_file, (FILE * f), (f))
QUORLIN_LAZY(Hyphen, void, hnj_hyphen_free, (HyphenDict * dict), (dict))
QUORLIN_LAZY(Hyphen, int, hnj_hyphen_hyphenate3,
             (HyphenDict * dict, const char *word, int word_size, char *hyphens, char *hyphword, char ***rep,
              int **pos, int **cut, int lhmin, int rhmin, int clhmin, int crhmin),
             (dict, word, word_size, hyphens, hyphword, rep, pos, cut, lhmin, rhmin, clhmin, crhmin))

} // extern "C"

#endif
