// The error the message loop raises instead of waiting forever, on the
// headless display or when a display cannot deliver anything.
#pragma once

#include <stdexcept>
#include <string>

namespace qplat::headless {

// Thrown by GetMessageA when it would block and nothing can ever arrive (no
// idle hook, or the hook returned false with nothing queued), and by
// PeekMessageA when the program keeps polling an empty queue while the
// virtual clock stands still. A test fails loudly instead of hanging.
class Starved : public std::logic_error {
public:
  explicit Starved(const std::string &what) : std::logic_error(what) {}
};

} // namespace qplat::headless
