// Which link targets outside the book the reader opens.
#include "app/linktargets.h"

#include "bookdata/myclasses.h"

bool IsOpenableLink(const std::string &target) {
  for (unsigned char c : target)
    if (c <= ' ' || c == 0x7F) return false;
  const size_t colon = target.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = ToLowerAscii(target.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}
