// Scripted answers for modal loops on the headless display: steps that run
// one by one whenever the loop finds its queue empty, and key presses as the
// user gives them, through the queue.
#pragma once

#include "platform/headless/headless.h"
#include "platform/win32.h"

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace readertest {

// The steps are kept in `queue`, which must outlive the hook.
inline void RunWhenIdle(std::deque<std::function<void()>> &queue, std::vector<std::function<void()>> steps) {
  queue.assign(steps.begin(), steps.end());
  qplat::headless::SetIdleHook([&queue] {
    if (queue.empty()) return false;
    auto step = std::move(queue.front());
    queue.pop_front();
    step();
    return true;
  });
}

inline void PressKey(UINT vk) {
  qplat::headless::PostKey(vk, true);
  qplat::headless::PostKey(vk, false);
}

} // namespace readertest
