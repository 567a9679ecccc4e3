#pragma once
// The folder rule of the configuration's "download_dir": from the setting's
// text to the folder every download goes to.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {
class PathResolver;
}

namespace orbitdesk {

// The folder rule: "" is the user's download folder, "~" and "~/rest" are
// under the home folder, anything else must be an absolute path. Missing
// folders are created.
std::expected<std::filesystem::path, std::string> download_dir_from_setting(std::string_view setting,
                                                                            const shell::PathResolver& paths);

}  // namespace orbitdesk
