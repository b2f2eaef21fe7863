# The one key list, data/keys.tsv: the reader's C++ table (keytable.h, for
# --help and so the manual page) is made from it whenever CMake runs, and a
# test checks that the Markdown tables in the README and the guides match it;
# the target update-keys rewrites them.
set(QUORLIN_KEYS ${PROJECT_SOURCE_DIR}/data/keys.tsv)
set(QUORLIN_KEYTABLE_DIR ${CMAKE_BINARY_DIR}/generated)
set(QUORLIN_KEY_DOCS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/reading.md
                     ${PROJECT_SOURCE_DIR}/docs/windows.md ${PROJECT_SOURCE_DIR}/data/windows/README.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORLIN_KEYS} ${PROJECT_SOURCE_DIR}/cmake/key-table.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -DKEYS=${QUORLIN_KEYS} -DMODE=header -DOUT=${QUORLIN_KEYTABLE_DIR}/keytable.h
                        -P ${PROJECT_SOURCE_DIR}/cmake/key-table.cmake
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "data/keys.tsv could not be read")
endif()
add_custom_target(update-keys
  COMMAND ${CMAKE_COMMAND} -DKEYS=${QUORLIN_KEYS} -DMODE=update "-DFILES=${QUORLIN_KEY_DOCS}"
          -P ${PROJECT_SOURCE_DIR}/cmake/key-table.cmake
  COMMENT "Writing the key tables of the README and the guides from data/keys.tsv"
  VERBATIM)
