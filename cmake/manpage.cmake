# Writes a manual page from a program's --help (cmake/manpage.awk):
#   cmake -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=... -DEPOCH=...
#         -DSEEALSO=... -DOUT=... -P manpage.cmake
# EPOCH (seconds, UTC) dates the page, the build date the programs show.
find_program(AWK NAMES awk mawk gawk REQUIRED)
set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
string(TIMESTAMP date "%Y-%m-%d" UTC)
execute_process(COMMAND "${PROGRAM}" --help
                COMMAND "${AWK}" -v "name=${NAME}" -v section=1 -v "version=${VERSION}" -v "date=${date}"
                        -v "summary=${SUMMARY}" -v "seealso=${SEEALSO}" -f "${CMAKE_CURRENT_LIST_DIR}/manpage.awk"
                OUTPUT_FILE "${OUT}.new" RESULTS_VARIABLE codes)
foreach(code IN LISTS codes)
  if(NOT code EQUAL 0)
    file(REMOVE "${OUT}.new")
    message(FATAL_ERROR "making ${OUT} from ${PROGRAM} --help failed (${codes})")
  endif()
endforeach()
file(RENAME "${OUT}.new" "${OUT}")
