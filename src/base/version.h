// The version and build date of our programs, for their --version answers.
#pragma once

#include <cstdint>
#include <string>

// "0.1".
const char *QuorlinVersion();
// Seconds since 1970 (UTC) of the build; reproducible from SOURCE_DATE_EPOCH.
int64_t QuorlinBuildEpoch();
// "PROGRAM 0.1\nBuilt 2026-12-18 23:40 UTC.\n"
std::string VersionText(const std::string &program);
