// The QUORLIN_* environment variables: every one the programs read, what it
// does, and the one rule they are read by. Nothing else calls getenv for them.
//
// The rule: unset and empty are the same; a variable that takes a word
// (QUORLIN_DISPLAY) matches it whatever its case and blanks around it; any
// other value is taken as it stands, and its user judges it. Values are read
// at every call, so that one set before a window opens (a test's, a script's)
// is the one the window sees.
#pragma once

#include <string>
#include <vector>

enum class TEnvVar {
  Display,         // QUORLIN_DISPLAY
  HeadlessSize,    // QUORLIN_HEADLESS_SIZE
  Scale,           // QUORLIN_SCALE
  CodePage,        // QUORLIN_CODEPAGE
  Registry,        // QUORLIN_REGISTRY
  Opener,          // QUORLIN_OPENER
  PrintToPdf,      // QUORLIN_PRINT_TO_PDF
  PrintPage,       // QUORLIN_PRINT_PAGE
  PrintRange,      // QUORLIN_PRINT_RANGE
  Accessibility,   // QUORLIN_ACCESSIBILITY
  WinBin,          // QUORLIN_WIN_BIN
  TestHideLibrary, // QUORLIN_TEST_HIDE_LIBRARY
};

struct TEnvVarInfo {
  TEnvVar Var;
  const char *Name;    // "QUORLIN_DISPLAY"
  const char *Read;    // who reads it
  const char *Meaning; // what it does, its values and its default
};

// Every variable, in the order of docs/testing.md's table.
const std::vector<TEnvVarInfo> &EnvironmentVariables();
const char *EnvVarName(TEnvVar var);

// The value, "" when unset or empty.
std::string EnvValue(TEnvVar var);
bool EnvSet(TEnvVar var);

// QUORLIN_DISPLAY: "headless", "auto" (SDL, else headless) or "sdl", in any
// case; unset, empty and any other value mean SDL.
enum class TDisplayChoice { Sdl, Headless, Auto };
TDisplayChoice DisplayChoice();
// QUORLIN_DISPLAY asks for the headless display.
bool HeadlessChosen();
