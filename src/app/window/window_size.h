#pragma once
// Window sizes: the configured size fitted to the primary monitor, and the
// minimum size.
#include <optional>

#include "config/lumo_config.h"
#include "shell/types.h"

namespace orbitdesk {

// Fits `size` into the monitor's work area, in logical pixels, leaving 40
// pixels of height for the title bar. No monitor, or a work area too small to
// mean anything, leaves the size as it is.
shell::LogicalSize clamp_window_size(shell::LogicalSize size, const std::optional<shell::Monitor>& monitor);

// The minimum inner size when either minimum is set; an unset one falls back
// to the configured (not the clamped) size.
std::optional<shell::LogicalSize> min_inner_size(const WindowConfig& window);

}  // namespace orbitdesk
