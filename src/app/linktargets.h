// Which link targets outside the book the reader hands to the system's opener.
//
// A book can come from anywhere, and the opener starts whatever it is given:
// a program path, a script, a file: or javascript: address. Only web and mail
// addresses are opened; any other target is ignored.
#pragma once

#include <string>

// True for a target whose scheme is http:, https: or mailto: (in any case)
// and that holds no control character and no space.
bool IsOpenableLink(const std::string &target);
