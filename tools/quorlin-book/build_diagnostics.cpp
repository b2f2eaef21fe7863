// Gathering and ordering the problems of a build.
#include "build_diagnostics.h"

#include <algorithm>

void TDiagnostics::Add(const TDiagnostic &d) {
  // A repeat of the same file, line, severity and text is dropped before it is counted, so
  // ErrorCount counts distinct errors.
  if (!Seen.insert({d.File, d.Line, d.Error, d.What}).second) return;
  List.push_back(d);
  if (d.Error) ++ErrorCount;
}

std::vector<TDiagnostic> TDiagnostics::Sorted() const {
  std::vector<TDiagnostic> out = List;
  // Stable, so problems of one line keep the order they were added in.
  std::stable_sort(out.begin(), out.end(), [](const TDiagnostic &a, const TDiagnostic &b) {
    if (a.File != b.File) return a.File < b.File;
    return a.Line < b.Line;
  });
  return out;
}

std::string TDiagnostics::Format(const TDiagnostic &d) {
  std::string where;
  if (!d.File.empty()) where = d.Line > 0 ? d.File + ":" + std::to_string(d.Line) + ": " : d.File + ": ";
  return where + (d.Error ? "error: " : "warning: ") + d.What;
}

void TDiagnostics::ThrowFirstError() const {
  // Throws the first in sorted order, not the first added; with warnings alone it returns.
  for (const TDiagnostic &d : Sorted())
    if (d.Error) throw BuildError(d.File, d.Line, d.What);
}
