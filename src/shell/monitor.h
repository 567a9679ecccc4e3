#pragma once
// The desktop's monitors as GDK sees them.
#include <expected>
#include <optional>
#include <string>

#include "shell/types.h"

namespace shell {

// GDK's primary monitor of the default display, in physical pixels; nothing
// when GDK names none. Callable from any thread.
std::expected<std::optional<Monitor>, std::string> query_primary_monitor();

}  // namespace shell
