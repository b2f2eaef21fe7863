// Gathering and ordering the problems of a build.
#include "authoring/common/build_diagnostics.h"

#include <algorithm>

void TDiagnostics::Add(const TDiagnostic &d) {
  // All five fields count, so one text as an error and as a warning is two problems. A repeat must
  // return before ErrorCount moves, as Warnings() subtracts that from the list's size.
  if (!Seen.insert({d.File, d.Line, d.Column, d.Error, d.What}).second) return;
  List.push_back(d);
  if (d.Error) ++ErrorCount;
}

std::vector<TDiagnostic> TDiagnostics::Sorted() const {
  std::vector<TDiagnostic> out = List;
  std::stable_sort(out.begin(), out.end(), [](const TDiagnostic &a, const TDiagnostic &b) {
    if (a.File != b.File) return a.File < b.File;
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
  });
  return out;
}

std::string TDiagnostics::Format(const TDiagnostic &d) {
  std::string where;
  if (!d.File.empty())
    where = d.Line <= 0     ? d.File + ": "
            : d.Column <= 0 ? d.File + ":" + std::to_string(d.Line) + ": "
                            : d.File + ":" + std::to_string(d.Line) + ":" + std::to_string(d.Column) + ": ";
  return where + (d.Error ? "error: " : "warning: ") + d.What;
}

// Returns normally when there are only warnings. The column is lost, as BuildError has none.
void TDiagnostics::ThrowFirstError() const {
  for (const TDiagnostic &d : Sorted())
    if (d.Error) throw BuildError(d.File, d.Line, d.What);
}

void TDiagnostics::Print(std::FILE *out, const std::string &command) const {
  for (const TDiagnostic &d : Sorted()) std::fprintf(out, "%s\n", Format(d).c_str());
  // With one error and two warnings this ends "1 error, 2 warnings"; warnings alone get no count.
  if (ErrorCount > 0)
    std::fprintf(out, "quorlin-book %s: %d error%s, %d warning%s\n", command.c_str(), ErrorCount,
                 ErrorCount == 1 ? "" : "s", Warnings(), Warnings() == 1 ? "" : "s");
}
