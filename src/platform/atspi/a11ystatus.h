// Whether the desktop asks applications for accessibility: the session
// bus's org.a11y.Bus object says so in org.a11y.Status.IsEnabled, which a
// screen reader (Orca) or the desktop's setting turns on.
#pragma once

namespace qplat::access {
// False when there is no session bus, no accessibility bus running (it is
// not started for the question) or the property is off. Asked through
// libdbus, loaded for it (SDL has it mapped already on a desktop).
bool AccessibilityEnabled();
} // namespace qplat::access
