# Debian's hardening for the Linux programs (what dpkg-buildflags gives a
# package): fortified glibc calls, stack protector, a read-only relocation
# table bound at start. Not in the sanitizer and fuzzing trees, which bring
# their own checks, nor in unoptimised builds, where fortification does nothing.
if(NOT WIN32 AND NOT QUORLIN_SANITIZE AND NOT QUORLIN_FUZZ)
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
# Source paths in the debug information and in assertions are relative to the
# source tree ("./src/..."), never the build machine's folders: gdb started in
# a clone finds the sources, and two builds of one commit give the same bytes.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
file(RELATIVE_PATH QUORLIN_BINARY_UNDER_SOURCE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
if(QUORLIN_BINARY_UNDER_SOURCE MATCHES "^[.][.]")
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=./build)
endif()
