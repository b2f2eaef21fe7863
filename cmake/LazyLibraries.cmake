# Libraries the tool loads only when a command needs them (dlopen): for each,
# the soname of the library found here, the Debian package that ships it and
# the dependency Debian declares for that soname (its shlibs entry), so the
# tool asks for the very library it was built against and the package still
# depends on it although the program does not link it.
#
# quorlin_lazy_library(VAR LIBRARY) adds QUORLIN_<VAR>_SONAME and
# QUORLIN_<VAR>_PACKAGE (empty off Debian) to QUORLIN_LAZY_DEFINITIONS, the
# compile definitions of the tool and its tests, and the dependency to
# QUORLIN_LAZY_DEPENDS.
function(quorlin_lazy_library var library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "\n *SONAME +([^ \n]+)")
    message(FATAL_ERROR "no soname can be read from ${library}")
  endif()
  set(soname ${CMAKE_MATCH_1})
  get_filename_component(dir ${library} DIRECTORY)
  set(package "")
  set(depends "")
  find_program(QUORLIN_DPKG_QUERY dpkg-query)
  if(QUORLIN_DPKG_QUERY)
    execute_process(COMMAND ${QUORLIN_DPKG_QUERY} -S ${dir}/${soname} OUTPUT_VARIABLE owner ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(NOT failed AND owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
      set(package ${CMAKE_MATCH_1})
      set(depends ${package})
      # "libxml2 2 libxml2 (>= 2.9.11)": library name, version, dependency.
      execute_process(COMMAND ${QUORLIN_DPKG_QUERY} --control-show ${package}${CMAKE_MATCH_2} shlibs
                      OUTPUT_VARIABLE shlibs ERROR_QUIET)
      if(soname MATCHES "^(.*)[.]so[.](.*)$")
        string(REPLACE "." "[.]" name "${CMAKE_MATCH_1}")
        string(REPLACE "." "[.]" version "${CMAKE_MATCH_2}")
        if(shlibs MATCHES "(^|\n)${name} ${version} ([^\n]+)")
          set(depends "${CMAKE_MATCH_2}")
        endif()
      endif()
    endif()
  endif()
  set(QUORLIN_LAZY_DEFINITIONS ${QUORLIN_LAZY_DEFINITIONS} QUORLIN_${var}_SONAME="${soname}"
      QUORLIN_${var}_PACKAGE="${package}" PARENT_SCOPE)
  if(depends)
    set(QUORLIN_LAZY_DEPENDS ${QUORLIN_LAZY_DEPENDS} "${depends}" PARENT_SCOPE)
  endif()
endfunction()
