// How the accessibility probes write a text on one line: line breaks as \n,
// backslashes doubled, the trailing line break dropped.
#pragma once

#include <string>

inline std::string OneLine(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}
