/*
 * Ties each TEnvVar to its name and help text in one constant table and reads the process
 * environment through it. A lookup runs from the enum value through EnvVarName to getenv and
 * returns as a string copy. EnvSet and DisplayChoice build on EnvValue, and HeadlessChosen on
 * DisplayChoice, so no result is cached between calls.
 */
#include "base/environment.h"

#include "base/text.h"

#include <cstdlib>

namespace {

// Rows are found by their Var, not by position, so reordering them changes only what
// EnvironmentVariables hands out. A new TEnvVar needs a row here, or EnvVarName has no name for
// it.
const std::vector<TEnvVarInfo> Table = {
    {TEnvVar::Display, "QUORLIN_DISPLAY", "the Linux reader",
     "\"sdl\" (the default): windows on the desktop; \"headless\": a display in memory, message boxes on standard "
     "error, links recorded, no print dialog; \"auto\": SDL, else headless with a note"},
    {TEnvVar::HeadlessSize, "QUORLIN_HEADLESS_SIZE", "the Linux reader",
     "the headless screen as WIDTHxHEIGHT (default 1280x1024)"},
    {TEnvVar::Scale, "QUORLIN_SCALE", "the Linux reader",
     "the screen's scale, 1 to 4 (96 dpi times it); unset: what the display reports"},
    {TEnvVar::CodePage, "QUORLIN_CODEPAGE", "the Linux reader",
     "the process code page (1252, cp1251, windows-1250 ...); unset: the locale's language"},
    {TEnvVar::Registry, "QUORLIN_REGISTRY", "the Linux reader",
     "the file of the emulated registry (default $XDG_CONFIG_HOME/quorlin/registry, else ~/.config/quorlin/registry)"},
    {TEnvVar::Opener, "QUORLIN_OPENER", "the Linux reader",
     "the program that opens a link's target, given it as its one argument (default xdg-open)"},
    {TEnvVar::PrintToPdf, "QUORLIN_PRINT_TO_PDF", "the Linux reader",
     "print into this PDF file instead of asking with the print dialog"},
    {TEnvVar::PrintPage, "QUORLIN_PRINT_PAGE", "the Linux reader",
     "with QUORLIN_PRINT_TO_PDF: the page as WIDTHxHEIGHT pixels at 96 dpi or WIDTHxHEIGHT@DPI, then optionally :LEFT,TOP,RIGHT,BOTTOM unprintable margins in device pixels (default A4 portrait)"},
    {TEnvVar::PrintRange, "QUORLIN_PRINT_RANGE", "the Linux reader",
     "with QUORLIN_PRINT_TO_PDF: the pages FROM-TO, as the print dialog numbers them (default all)"},
    {TEnvVar::Accessibility, "QUORLIN_ACCESSIBILITY", "the Linux reader",
     "1: start the screen-reader bridge even when the desktop does not ask for it (NO_AT_BRIDGE=1 keeps it off)"},
    {TEnvVar::WinBin, "QUORLIN_WIN_BIN", "quorlin-book pack",
     "a folder where quorlin.exe is looked for first"},
    {TEnvVar::TestHideLibrary, "QUORLIN_TEST_HIDE_LIBRARY", "quorlin-book, the reader's printing and the tests",
     "a soname (libhyphen.so.0 ...) the lazy loading does not find, for the tests of a missing library"},
};

} // namespace

const std::vector<TEnvVarInfo> &EnvironmentVariables() { return Table; }

const char *EnvVarName(TEnvVar var) {
  for (const TEnvVarInfo &info : Table)
    if (info.Var == var) return info.Name;
  // Reached only for a value without a row; getenv still gets a valid C string rather than a null
  // pointer.
  return "";
}

std::string EnvValue(TEnvVar var) {
  const char *value = std::getenv(EnvVarName(var));
  // getenv gives null for an unset variable, which std::string must not be built from. The copy
  // also outlives later changes to the environment.
  return value ? value : "";
}

// Nothing is trimmed here: a value of one blank counts as set, though DisplayChoice trims it away.
bool EnvSet(TEnvVar var) { return !EnvValue(var).empty(); }

TDisplayChoice DisplayChoice() {
  const std::string word = AsciiLower(TrimBlanks(EnvValue(TEnvVar::Display)));
  if (word == "headless") return TDisplayChoice::Headless;
  if (word == "auto") return TDisplayChoice::Auto;
  // A misspelling such as "headles" also ends here, with no error raised.
  return TDisplayChoice::Sdl;
}

// False for "auto", even where that choice ends up headless.
bool HeadlessChosen() { return DisplayChoice() == TDisplayChoice::Headless; }
