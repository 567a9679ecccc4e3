#pragma once
// The page scripts of src/inject/, compiled in.
#include <optional>
#include <string_view>

namespace orbitdesk {
// The text of src/inject/<name>.js, or nothing when there is no such script.
std::optional<std::string_view> inject_script(std::string_view name);
}  // namespace orbitdesk
