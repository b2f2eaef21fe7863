// The problems of one build or check: errors and warnings with their file
// and line, gathered so that one run lists them all, sorted by place.
#pragma once

#include "authoring/common/build_common.h"

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct TDiagnostic {
  std::string File; // empty: the problem belongs to no one file
  int Line = 0;     // 0: the whole file
  int Column = 0;   // in characters from 1; 0: the whole line
  bool Error = true;
  std::string What;
};

class TDiagnostics {
public:
  void Error(const std::string &file, int line, const std::string &what) { Add({file, line, 0, true, what}); }
  void Warning(const std::string &file, int line, const std::string &what) { Add({file, line, 0, false, what}); }
  void Error(const BuildError &e) { Add({e.File, e.Line, 0, true, e.What}); }
  void ErrorAt(const std::string &file, int line, int column, const std::string &what) {
    Add({file, line, column, true, what});
  }
  // The same problem at the same place is listed once.
  void Add(const TDiagnostic &d);

  bool HasErrors() const { return ErrorCount > 0; }
  int Errors() const { return ErrorCount; }
  int Warnings() const { return static_cast<int>(List.size()) - ErrorCount; }
  bool Empty() const { return List.empty(); }

  // By file name, then line; problems at one place keep the order found.
  std::vector<TDiagnostic> Sorted() const;
  // "file:line: error: what" (or "warning:"), one problem a line.
  static std::string Format(const TDiagnostic &d);
  // For callers that want an exception: the first error by place.
  void ThrowFirstError() const;
  // Every problem, sorted, one a line, then a count when any is an error.
  void Print(std::FILE *out, const std::string &command) const;

private:
  std::vector<TDiagnostic> List;
  std::set<std::tuple<std::string, int, int, bool, std::string>> Seen;
  int ErrorCount = 0;
};
