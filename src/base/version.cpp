// The version and build date, set by the build on this file alone.
#include "base/version.h"

#include <ctime>

#ifndef QUORLIN_VERSION
#define QUORLIN_VERSION "0.0"
#endif
#ifndef QUORLIN_BUILD_EPOCH
// An epoch of 0, used when the build sets none, prints as 1970-01-01 00:00 UTC.
#define QUORLIN_BUILD_EPOCH 0
#endif

const char *QuorlinVersion() { return QUORLIN_VERSION; }

int64_t QuorlinBuildEpoch() { return static_cast<int64_t>(QUORLIN_BUILD_EPOCH); }

std::string VersionText(const std::string &program) {
  const std::time_t t = static_cast<std::time_t>(QuorlinBuildEpoch());
  std::tm tm{};
#ifdef _WIN32
  // gmtime_s takes the result first and the time second, the reverse of gmtime_r below.
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &tm);
  return program + " " + QuorlinVersion() + "\nBuilt " + date + ".\n";
}
