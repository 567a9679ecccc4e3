#pragma once
// Path texts, taken apart and put together without touching the file system
// (POSIX paths: "/" separates, a leading "/" makes a path absolute).
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The last element, trailing separators ignored; `ext` is removed from its end
// when it ends with it and is more than it. "/" and "" give "".
std::string path_basename(std::string_view path, std::string_view ext = {});
// All but the last element: "." when there is no separator, "/" for the root.
std::string path_dirname(std::string_view path);
// The last element's extension from its last dot ("a.tar.gz": ".gz"); ""
// when it has none or its only dot leads (".profile").
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);
// "." and ".." resolved and repeated separators collapsed; ".." above the
// root stays at the root, above a relative start it is kept. A trailing
// separator is kept; "" gives ".".
std::string path_normalize(std::string_view path);
// The non-empty parts joined with "/" and normalized; "." when none is left.
std::string path_join(const std::vector<std::string>& parts);
// The absolute path that the parts lead to, read from right to left until one
// is absolute, then from `cwd`; normalized, without a trailing separator.
std::string path_resolve(const std::vector<std::string>& parts, std::string_view cwd);

}  // namespace shell
