/*
 * Both files are read before parsing starts. An EpubError from the reader leaves as a BuildError
 * naming the EPUB, and warnings reach problems when the reading succeeds.
 */
#include "epub_command.h"

#include "build_common.h"
#include "build_settings.h"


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
