# What `cmake --install` puts under the prefix, and the packages `cpack`
# makes of it: a Debian package of the Linux reader and tool (build/), a zip
# of the Windows readers (build-win/).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME reader)
set(QUORLIN_DATA ${PROJECT_SOURCE_DIR}/data)

if(WIN32)
  # The readers side by side at the top of the zip.
  install(PROGRAMS $<TARGET_FILE:quorlin> DESTINATION .)
  install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SampleBook.exe DESTINATION . OPTIONAL)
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
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlin)
endif()

set(CPACK_PACKAGE_NAME quorlin)
set(CPACK_PACKAGE_VENDOR "Quorlin")
set(CPACK_PACKAGE_CONTACT "The Quorlin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-contained electronic-book reader")
# Debian's form: the summary, then the long description.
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
