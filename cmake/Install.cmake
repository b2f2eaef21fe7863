# What `cmake --install` puts under the prefix, and the packages `cpack`
# makes of it: a Debian package of the Linux reader and tool (build/), a zip
# of the Windows readers (build-win/).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME reader)
set(QUORLIN_DATA ${PROJECT_SOURCE_DIR}/data)

if(WIN32)
  # The readers side by side at the top of the zip, with a readme and the
  # licence (the project's, then the notices of the libraries linked into the
  # programs), in Windows line endings for Notepad.
  install(PROGRAMS $<TARGET_FILE:quorlin> DESTINATION .)
  install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SampleBook.exe DESTINATION . OPTIONAL)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
               ${QUORLIN_DATA}/windows/notices.txt ${QUORLIN_DATA}/windows/README.txt)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  file(READ ${QUORLIN_DATA}/windows/notices.txt notices)
  file(READ ${QUORLIN_DATA}/windows/README.txt readme)
  # The key table's markers are for cmake/key-table.cmake, not for readers.
  string(REGEX REPLACE "<!-- [^\n]*-->\n?" "" readme "${readme}")
  foreach(doc licence readme)
    string(REPLACE "\n" "\r\n" ${doc} "${${doc}}")
  endforeach()
  string(REPLACE "\n" "\r\n" notices "${notices}")
  file(WRITE ${CMAKE_BINARY_DIR}/zip/LICENSE.txt "${licence}${notices}")
  file(WRITE ${CMAKE_BINARY_DIR}/zip/README.txt "${readme}")
  install(FILES ${CMAKE_BINARY_DIR}/zip/README.txt ${CMAKE_BINARY_DIR}/zip/LICENSE.txt DESTINATION .)
else()
  # Copied byte for byte: the reader carries its icon and cursor, SampleBook
  # the sample book as well, appended after the ELF image.
  install(PROGRAMS $<TARGET_FILE:quorlin> $<TARGET_FILE:quorlin-book> DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SampleBook DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorlin)
  # The book the reader opens when given none (QUORLIN_FALLBACK_BOOK_FILE).
  install(FILES ${CMAKE_BINARY_DIR}/book.bin DESTINATION ${CMAKE_INSTALL_DATADIR}/quorlin)

  # Manual pages from the programs' --help, gzipped as Debian keeps them
  # (not in the sanitizer and fuzzing trees, which are never installed).
  set(QUORLIN_MAN_quorlin "show a Quorlin book in a window of its own")
  set(QUORLIN_MAN_quorlin-book "make and check books for the Quorlin reader")
  set(pages)
  set(programs quorlin quorlin-book)
  if(QUORLIN_SANITIZE OR QUORLIN_FUZZ)
    set(programs)
  endif()
  foreach(program ${programs})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(other quorlin-book)
    if(program STREQUAL quorlin-book)
      set(other quorlin)
    endif()
    add_custom_command(OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              "-DSUMMARY=${QUORLIN_MAN_${program}}" -DVERSION=${PROJECT_VERSION} -DEPOCH=${QUORLIN_BUILD_EPOCH}
              "-DSEEALSO=${other}(1)" -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      COMMAND gzip -n -9 -f -k ${page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake ${PROJECT_SOURCE_DIR}/cmake/manpage.awk
      COMMENT "Writing the manual page ${program}(1)"
      VERBATIM)
    list(APPEND pages ${page} ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${pages})

  # The desktop: a menu entry that opens books, the icon, the book type.
  install(FILES ${QUORLIN_DATA}/quorlin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(DIRECTORY ${QUORLIN_DATA}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${QUORLIN_DATA}/quorlin.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  # What software centres show (AppStream).
  install(FILES ${QUORLIN_DATA}/org.example.quorlin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The documentation: the licence in Debian's machine-readable form and the
  # changelog for each package, the guides for readers and publishers (the
  # Markdown, and HTML made by pandoc when it is there), and the sample
  # book's sources for publishers to start from. The developers' notes stay
  # in the source tree.
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/quorlin)
  set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${QUORLIN_DATA}/changelog ${CMAKE_BINARY_DIR}/doc/changelog
    COMMAND gzip -n -9 -f ${CMAKE_BINARY_DIR}/doc/changelog
    DEPENDS ${QUORLIN_DATA}/changelog
    VERBATIM)
  set(guides reading publishing making-books)
  set(doc_outputs ${changelog})
  find_program(QUORLIN_PANDOC pandoc)
  foreach(guide ${guides})
    set(md ${PROJECT_SOURCE_DIR}/docs/${guide}.md)
    install(FILES ${md} DESTINATION ${docdir})
    if(QUORLIN_PANDOC)
      file(STRINGS ${md} title LIMIT_COUNT 1 REGEX "^# ")
      string(REGEX REPLACE "^# " "" title "${title}")
      set(html ${CMAKE_BINARY_DIR}/doc/${guide}.html)
      add_custom_command(OUTPUT ${html}
        COMMAND ${QUORLIN_PANDOC} --standalone --from gfm --to html5 --shift-heading-level-by=-1
                --metadata "title=${title}" --metadata lang=en -o ${html} ${md}
        DEPENDS ${md}
        COMMENT "Writing ${guide}.html"
        VERBATIM)
      list(APPEND doc_outputs ${html})
      install(FILES ${html} DESTINATION ${docdir})
    endif()
  endforeach()
  add_custom_target(docs ALL DEPENDS ${doc_outputs})
  # The guides registered with doc-base, Debian's catalogue of documents
  # (read only under /usr/share/doc-base: inert under another prefix).
  set(doc_base_reading "Reading Quorlin books;installing, opening a book, the keys and the mouse, printing, where the place is kept")
  set(doc_base_publishing "Publishing Quorlin books;making, checking and shipping a book with quorlin-book")
  foreach(guide reading publishing)
    list(GET doc_base_${guide} 0 title)
    list(GET doc_base_${guide} 1 abstract)
    if(QUORLIN_PANDOC)
      set(format "Format: HTML\nIndex: /usr/share/doc/quorlin/${guide}.html\nFiles: /usr/share/doc/quorlin/${guide}.html\n")
    else()
      set(format "Format: text\nFiles: /usr/share/doc/quorlin/${guide}.md\n")
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/doc/quorlin-${guide}
         "Document: quorlin-${guide}\nTitle: ${title}\nAuthor: The Quorlin developers\nAbstract: The guide to ${abstract}.\nSection: Viewers\n\n${format}")
    install(FILES ${CMAKE_BINARY_DIR}/doc/quorlin-${guide} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${changelog} DESTINATION ${docdir})
  install(FILES ${QUORLIN_DATA}/copyright DESTINATION ${docdir})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/sample DESTINATION ${docdir}/examples PATTERN make_art.py EXCLUDE)
  install(FILES ${QUORLIN_DATA}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlin-dbg
          COMPONENT debug)
endif()

set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VENDOR "Quorlin")
set(CPACK_PACKAGE_CONTACT "The Quorlin developers <developers@quorlin.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quorlin.example.org/")
# Debian's form: the synopsis, then the long description, one per package
# (no CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it in front of both).
set(CPACK_COMPONENT_READER_DESCRIPTION "self-contained electronic-book reader
Quorlin shows books laid out by their producer, one book per file, in a
borderless window of its own, with hidden controls, animated page turns,
links and printing. quorlin-book makes books from Markdown or EPUB
sources, checks them, draws their pages and packs them into reader
programs for Windows and Linux.")
set(CPACK_COMPONENT_DEBUG_DESCRIPTION "debug information of the Quorlin programs
The DWARF debug information of quorlin and quorlin-book, found by
debuggers through the programs' build IDs.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_VERBATIM_VARIABLES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quorlin-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL reader)
  if(QUORLIN_SPLIT_DEBUG)
    list(APPEND CPACK_COMPONENTS_ALL debug)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION text)
  set(CPACK_DEBIAN_READER_PACKAGE_NAME quorlin)
  set(CPACK_DEBIAN_READER_PACKAGE_SECTION text)
  # Library packages from what the programs link (dpkg-shlibdeps) and from
  # what the tool loads when a command needs it (cmake/LazyLibraries.cmake);
  # the reader's stand-ins for the Windows fonts books name come as well.
  set(CPACK_DEBIAN_READER_PACKAGE_SHLIBDEPS ON)
  list(JOIN QUORLIN_LAZY_DEPENDS ", " lazy_depends)
  set(CPACK_DEBIAN_READER_PACKAGE_DEPENDS "fonts-liberation")
  if(lazy_depends)
    string(APPEND CPACK_DEBIAN_READER_PACKAGE_DEPENDS ", ${lazy_depends}")
  endif()
  set(CPACK_DEBIAN_READER_PACKAGE_RECOMMENDS "hyphen-en-us")
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME quorlin-dbg)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "quorlin (= ${PROJECT_VERSION})")
endif()
include(CPack)
