#include "authoring/build_epub.h"

#include "authoring/common/build_common.h"
#include "authoring/common/build_settings.h"

#include "base/tempnames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The EPUB's source folder on disk for the folder builder, removed afterwards.
class TWorkFolder {
public:
  TWorkFolder(const TSourceFolder &folder, const std::string &prefix) {
    // What a killed build left behind goes first.
    RemoveStaleTemporaries(prefix);
    for (int attempt = 0; Path.empty(); ++attempt) {
      std::string name = TemporaryNameFor(prefix);
      if (mkdir(name.c_str(), 0700) == 0) Path = name;
      else if (errno != EEXIST || attempt >= 100)
        throw BuildError(prefix, 0, std::string("no working folder can be made next to it: ") + std::strerror(errno));
    }
    try {
      WriteSourceFiles(folder, Path);
    } catch (...) {
      std::error_code ec;
      std::filesystem::remove_all(Path, ec);
      throw;
    }
  }
  ~TWorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  TWorkFolder(const TWorkFolder &) = delete;
  TWorkFolder &operator=(const TWorkFolder &) = delete;
  std::string Path;
};

// Messages about the working folder name the EPUB and the file inside it.
std::string Reworded(std::string message, const std::string &folder, const std::string &epub) {
  for (size_t at; (at = message.find(folder + "/")) != std::string::npos;)
    message.replace(at, folder.size() + 1, epub + ": ");
  for (size_t at; (at = message.find(folder)) != std::string::npos;) message.replace(at, folder.size(), epub);
  return message;
}

} // namespace

TSourceFolder LoadEpubSource(const std::string &epub, const std::string &settingsFile, TDiagnostics &problems) {
  std::string bytes = ReadSourceFile(epub, epub);
  std::string settings = settingsFile.empty() ? std::string() : ReadSourceFile(settingsFile, settingsFile);
  TSourceFolder folder;
  try {
    folder = ReadEpub(bytes, settings, settingsFile);
  } catch (const EpubError &e) {
    throw BuildError(epub, 0, e.what());
  }
  for (auto &w : folder.Warnings) {
    // "OEBPS/text/ch1.xhtml:12: what" is said at that document's line, as
    // the problems found in the Markdown made from it are.
    size_t colon = w.find(": ");
    size_t lineAt = colon == std::string::npos ? std::string::npos : w.rfind(':', colon - 1);
    std::string head = colon == std::string::npos ? "" : w.substr(0, colon);
    int line = 0;
    if (lineAt != std::string::npos && lineAt + 1 < colon && head.find(' ') == std::string::npos &&
        w.find_first_not_of("0123456789", lineAt + 1) == colon)
      line = std::atoi(w.c_str() + lineAt + 1);
    if (line > 0) problems.Warning(epub + ": " + w.substr(0, lineAt), line, w.substr(colon + 2));
    else problems.Warning(epub, 0, w);
  }
  return folder;
}

std::string BuildEpubBook(const std::string &epub, const std::string &settingsFile, const std::string &workPrefix,
                          TDiagnostics &problems, TBuildSummary *summary, bool pack) {
  TSourceFolder source = LoadEpubSource(epub, settingsFile, problems);
  TWorkFolder folder(source, workPrefix);
  TDiagnostics found;
  std::string container;
  try {
    container = BuildBook(folder.Path, found, summary, pack);
  } catch (const BuildError &e) {
    throw BuildError(Reworded(e.what(), folder.Path, epub));
  }
  for (TDiagnostic d : found.Sorted()) {
    // A problem in a Markdown file made from the EPUB names the document
    // and line it was made from: the publisher never sees that file.
    const std::string prefix = folder.Path + "/";
    if (d.File.rfind(prefix, 0) == 0 && d.Line > 0) {
      auto origins = source.Origins.find(d.File.substr(prefix.size()));
      if (origins != source.Origins.end()) {
        const TLineOrigin *at = nullptr;
        for (const TLineOrigin &o : origins->second)
          if (o.Line <= d.Line) at = &o;
        if (at) {
          d.File = epub + ": " + at->Document;
          d.Line = at->DocumentLine;
          d.Column = 0;
        }
      }
    }
    d.File = Reworded(d.File, folder.Path, epub);
    d.What = Reworded(d.What, folder.Path, epub);
    problems.Add(d);
  }
  return container;
}
