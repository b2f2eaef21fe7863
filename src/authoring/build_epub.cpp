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
  for (auto &w : folder.Warnings) problems.Warning(epub, 0, w);
  return folder;
}

std::string BuildEpubBook(const std::string &epub, const std::string &settingsFile, const std::string &workPrefix,
                          TDiagnostics &problems, TBuildSummary *summary, bool pack) {
  TWorkFolder folder(LoadEpubSource(epub, settingsFile, problems), workPrefix);
  TDiagnostics found;
  std::string container;
  try {
    container = BuildBook(folder.Path, found, summary, pack);
  } catch (const BuildError &e) {
    throw BuildError(Reworded(e.what(), folder.Path, epub));
  }
  for (TDiagnostic d : found.Sorted()) {
    d.File = Reworded(d.File, folder.Path, epub);
    d.What = Reworded(d.What, folder.Path, epub);
    problems.Add(d);
  }
  return container;
}
