// The pictures of the digits 0-9 that the reader draws page numbers with.
#pragma once

#include "authoring/typesetting/build_pictures.h"
#include "authoring/common/build_settings.h"

// Adds ten pictures, digit 0 first, and returns the position of digit 0.
// From SOURCE_DIR/<digits>/0.png ... 9.png when the settings name a folder;
// otherwise drawn with the reader's font in the digit colour, the key colour
// around them.
int32_t AddDigitPictures(TPictureTable &table, const TBookSettings &settings);

// One generated digit picture (exposed for tests): top row first.
TRgbPicture DrawDigit(char digit, const TBookSettings &settings, uint32_t matte, int32_t &ascent);
