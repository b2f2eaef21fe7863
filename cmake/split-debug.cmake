# Moves a program's debug information into FILE.debug and strips FILE, which
# keeps a debug link to it; FILE.build-id gets the program's build ID, under
# which the debug information is installed (lib/debug/.build-id/xx/rest.debug).
#   cmake -DOBJCOPY=... -DREADELF=... -DFILE=... -P split-debug.cmake
foreach(step
    "--only-keep-debug;${FILE};${FILE}.debug"
    "--strip-debug;--strip-unneeded;--remove-section=.comment;--remove-section=.gnu_debuglink;--add-gnu-debuglink=${FILE}.debug;${FILE}")
  execute_process(COMMAND "${OBJCOPY}" ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objcopy ${step} failed")
  endif()
endforeach()
execute_process(COMMAND "${READELF}" -n "${FILE}" OUTPUT_VARIABLE notes RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${FILE} has no build ID")
endif()
file(WRITE "${FILE}.build-id" "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
