// A character style for crafted test books, with no test framework attached
// so the benchmarks can build the same books.
#pragma once

#include "render/bookstyle.h"

#include <cstdint>
#include <string>

namespace renderfixture {

// A character style in the system's sans face ("Arial" resolves to Liberation Sans).
inline TStyle CharStyle(int32_t size, uint8_t flags = 0, uint32_t colour = 0, const std::string &link = "",
                        const std::string &face = "Arial") {
  TStyle style(skCharacter);
  style.Font.SetName(face);
  style.Font.Size = size;
  style.Font.Flags = flags;
  style.Font.Color = colour;
  style.Link = link;
  return style;
}

} // namespace renderfixture
