// Seams of the registry, present only in the tests' build of it
// (QUORLIN_TEST_SEAMS; tests/CMakeLists.txt compiles registry.cpp into the
// platform tests with them). The reader has none of this.
#pragma once

namespace qplat::seams {

// Saving ends the process (exit code 99) once the new file is written and
// before it is renamed into place.
extern bool RegistryCrashBeforeRename;

} // namespace qplat::seams
