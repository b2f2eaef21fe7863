// Putting a book together: settings, sources, layout, pictures, texts and
// the page-turn description into one container.
#pragma once

#include "build_common.h"
#include "build_settings.h"

#include <string>
#include <vector>

struct TBuildSummary {
  int32_t Pages = 0; // pages the reader shows
  int32_t Images = 0, HwlImages = 0;
  int32_t Anchors = 0, Styles = 0;
  int32_t Bytes = 0;
};

// Builds the container of the book whose sources are in sourceDir.
std::string BuildBook(const std::string &sourceDir, TBuildSummary *summary = nullptr);

// The stored form of one page.
std::string EncodeBuiltPage(const TBuiltPage &page);
