// The X error handler of the SDL2 display's blocking wait.
#pragma once

namespace qplat {

// Installs, once, an Xlib error handler that ignores BadWindow replies to
// X_SendEvent and hands every other error to the handler it replaces.
void IgnoreLostWakeUps();

} // namespace qplat
