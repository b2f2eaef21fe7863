# Release programs are stripped, their debug information kept in a file of
# its own beside them (PROGRAM.debug; gdb finds it through the debug link in
# the build tree and through the build ID where it is installed, under
# lib/debug/.build-id, component "debug"). This runs right after linking:
# the Linux reader gets resources appended after its ELF image, which a later
# strip would cut off.
set(QUORLIN_SPLIT_DEBUG OFF)
if(NOT WIN32 AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT QUORLIN_SANITIZE
   AND NOT QUORLIN_FUZZ)
  find_program(QUORLIN_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy REQUIRED)
  find_program(QUORLIN_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  set(QUORLIN_SPLIT_DEBUG ON)
endif()

function(quorlin_split_debug target)
  if(NOT QUORLIN_SPLIT_DEBUG)
    return()
  endif()
  target_link_options(${target} PRIVATE -Wl,--build-id)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJCOPY=${QUORLIN_OBJCOPY} -DREADELF=${QUORLIN_READELF} -DFILE=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/split-debug.cmake
    VERBATIM)
  install(CODE "
    file(READ \"$<TARGET_FILE:${target}>.build-id\" id)
    get_filename_component(dir \"\${id}\" DIRECTORY)
    get_filename_component(name \"\${id}\" NAME)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${dir}\" TYPE FILE
         RENAME \"\${name}.debug\" FILES \"$<TARGET_FILE:${target}>.debug\")"
    COMPONENT debug)
endfunction()
