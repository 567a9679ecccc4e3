#pragma once
// The plugin "path": path texts for pages, and the folders of the path
// resolver by number.
#include <cstdint>
#include <expected>
#include <string>

#include "shell/paths.h"
#include "shell/plugin.h"

namespace shell {

// The folders that "resolve_directory" takes as its "directory" number.
enum class BaseDirectory : std::int64_t {
  Home = 0,       // PathResolver::home_dir
  Config = 1,     // PathResolver::config_dir
  AppConfig = 2,  // PathResolver::app_config_dir
  AppData = 3,    // PathResolver::app_data_dir
  Download = 4,   // PathResolver::download_dir
};

// The folder numbered `directory`; an unknown number or a folder that the
// resolver cannot find is an error.
std::expected<std::string, std::string> base_directory(const PathResolver& resolver, std::int64_t directory);

// Commands, with their arguments and answers (texts unless said otherwise):
//   basename {path, ext?}         dirname {path}         extname {path}
//   is_absolute {path}: bool      normalize {path}
//   join {paths: [text]}          resolve {paths: [text]} (from the working folder)
//   resolve_directory {directory: number, path?}: the folder, or path under it
class PathPlugin : public Plugin {
 public:
  std::string name() const override { return "path"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;
};

}  // namespace shell
