// Stored forms of the reader's records, for writers of books and for tests:
// plain pictures, image records, pages and styles.
#pragma once

#include "render/bookstyle.h"
#include "render/paraclasses.h"
#include "render/xif3.h"

#include <cstdint>
#include <string>

// The plain form of a view's pixels (u32 compressed length, u32 width,
// u32 height, bzip2 stream).
std::string EncodePlainPicture(const tview &view);
// The stored image record of a picture in plain form.
std::string EncodeImageRecord(const tview &picture, int32_t ascent, uint8_t flag = 0);
// The stored (unpacked) form of a page.
std::string EncodePageRecord(const TPage &page);
// The stored record of a style.
std::string EncodeStyle(const TStyle &style);
