// Putting a book together: settings, sources, layout, pictures, texts and
// the page-turn description into one container.
#pragma once

#include "authoring/common/build_common.h"
#include "authoring/common/build_diagnostics.h"
#include "authoring/common/build_settings.h"

#include <string>
#include <vector>

struct TBuildSummary {
  int32_t Pages = 0; // pages the reader shows
  int32_t Images = 0, HwlImages = 0;
  int32_t Anchors = 0, Styles = 0;
  int32_t Bytes = 0;
};

// Builds the container of the book whose sources are in sourceDir. Every
// problem of the sources is listed in problems; when one of them is an
// error the result is empty. Without pack, the sources are checked and laid
// out but no container is made (the result is empty).
std::string BuildBook(const std::string &sourceDir, TDiagnostics &problems, TBuildSummary *summary = nullptr,
                      bool pack = true);

// The stored form of one page.
std::string EncodeBuiltPage(const TBuiltPage &page);
