# Packs the sample book into the Windows reader at build time:
#   cmake -DTOOL=... -DBOOK=... -DREADER=... -DOUT=... -P pack-sample.cmake
# The book and the tool come from the native build; without them the step
# says so and leaves SampleBook.exe alone.
foreach(input TOOL BOOK)
  if(NOT EXISTS "${${input}}")
    message(STATUS "SampleBook.exe not made: ${${input}} is missing (build the native tree first)")
    return()
  endif()
endforeach()
if(EXISTS "${OUT}" AND NOT "${READER}" IS_NEWER_THAN "${OUT}" AND NOT "${BOOK}" IS_NEWER_THAN "${OUT}"
   AND NOT "${TOOL}" IS_NEWER_THAN "${OUT}")
  return()
endif()
execute_process(COMMAND "${TOOL}" pack "${BOOK}" -o "${OUT}" --reader "${READER}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "packing ${BOOK} into ${OUT} failed")
endif()
