# Libraries come from Debian's packages (native) or from scripts/ (the
# i686 Windows build, where bzip2 is compiled from Debian's source package).
if(WIN32)
  set(QUORLIN_WIN_DEPS "${CMAKE_SOURCE_DIR}/build-deps/i686" CACHE PATH "Windows dependency prefix")
  add_library(bz2 STATIC IMPORTED GLOBAL)
  set_target_properties(bz2 PROPERTIES
    IMPORTED_LOCATION "${QUORLIN_WIN_DEPS}/lib/libbz2.a"
    INTERFACE_INCLUDE_DIRECTORIES "${QUORLIN_WIN_DEPS}/include")
else()
  find_package(PkgConfig REQUIRED)
  find_package(BZip2 REQUIRED)
  add_library(bz2 INTERFACE IMPORTED GLOBAL)
  target_link_libraries(bz2 INTERFACE BZip2::BZip2)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  # Xlib for the error handler of SDL's blocking wait on X11.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  # Screen readers: ATK objects carried to AT-SPI2 by the atk-bridge.
  pkg_check_modules(ATKBRIDGE REQUIRED IMPORTED_TARGET atk atk-bridge-2.0 glib-2.0 gobject-2.0)
  pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
  # The tool writes the pixel data of its renders with zlib itself (in parts,
  # on the cores); libpng loads zlib anyway.
  pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
  target_link_libraries(PkgConfig::PNG INTERFACE PkgConfig::ZLIB)
  # Markdown in GitHub's dialect: cmark-gfm and its extensions (tables,
  # strikethrough, autolinks, task lists), which ship no pkg-config file.
  pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
  find_library(CMARK_GFM_EXTENSIONS_LIB cmark-gfm-extensions REQUIRED)
  add_library(cmark_gfm INTERFACE IMPORTED GLOBAL)
  target_link_libraries(cmark_gfm INTERFACE ${CMARK_GFM_EXTENSIONS_LIB} PkgConfig::CMARK_GFM)
  # JPEG pictures for the book builder (libjpeg-turbo).
  pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
  # EPUB sources: the zip container, XML and HTML, GIF pictures.
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
  find_package(GIF REQUIRED)
  # Hyphenation of the book tool (libhyphen-dev ships no pkg-config file).
  find_path(HYPHEN_INCLUDE_DIR hyphen.h REQUIRED)
  find_library(HYPHEN_LIBRARY hyphen REQUIRED)
  add_library(hyphen INTERFACE IMPORTED GLOBAL)
  target_include_directories(hyphen INTERFACE ${HYPHEN_INCLUDE_DIR})
  target_link_libraries(hyphen INTERFACE ${HYPHEN_LIBRARY})
  # The tool loads these four only for the commands that use them.
  include(${CMAKE_CURRENT_LIST_DIR}/LazyLibraries.cmake)
  set(QUORLIN_LAZY_DEFINITIONS)
  set(QUORLIN_LAZY_DEPENDS)
  quorlin_lazy_library(XML ${LIBXML2_LINK_LIBRARIES})
  quorlin_lazy_library(ZIP ${LIBZIP_LINK_LIBRARIES})
  quorlin_lazy_library(CMARK ${CMARK_GFM_LINK_LIBRARIES})
  quorlin_lazy_library(CMARK_EXTENSIONS ${CMARK_GFM_EXTENSIONS_LIB})
  quorlin_lazy_library(HYPHEN ${HYPHEN_LIBRARY})
  # The print dialog and print jobs of the Linux platform layer.
  pkg_check_modules(GTK3PRINT REQUIRED IMPORTED_TARGET gtk+-3.0 gtk+-unix-print-3.0)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf cairo-ps)
  # ... which the reader loads only when printing starts.
  find_library(QUORLIN_GTK_LIBRARY gtk-3 HINTS ${GTK3PRINT_LIBRARY_DIRS} REQUIRED)
  find_library(QUORLIN_CAIRO_LIBRARY cairo HINTS ${CAIRO_LIBRARY_DIRS} REQUIRED)
  set(tool_lazy_definitions ${QUORLIN_LAZY_DEFINITIONS})
  set(QUORLIN_LAZY_DEFINITIONS)
  quorlin_lazy_library(GTK ${QUORLIN_GTK_LIBRARY})
  quorlin_lazy_library(CAIRO ${QUORLIN_CAIRO_LIBRARY})
  set(QUORLIN_PRINT_LAZY_DEFINITIONS ${QUORLIN_LAZY_DEFINITIONS})
  # The AT-SPI bridge, loaded only when a session bus can carry it; its
  # dependencies bring ATK, GObject and GLib.
  find_library(QUORLIN_ATKBRIDGE_LIBRARY atk-bridge-2.0 HINTS ${ATKBRIDGE_LIBRARY_DIRS} REQUIRED)
  set(QUORLIN_LAZY_DEFINITIONS)
  quorlin_lazy_library(ATKBRIDGE ${QUORLIN_ATKBRIDGE_LIBRARY})
  set(QUORLIN_ACCESS_LAZY_DEFINITIONS ${QUORLIN_LAZY_DEFINITIONS})
  set(QUORLIN_LAZY_DEFINITIONS ${tool_lazy_definitions})
endif()
