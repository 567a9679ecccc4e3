#pragma once
// The path resolver: the user's folders and the application's own.
#include <expected>
#include <string>

namespace shell {

class PathResolver {
 public:
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}
  // $XDG_CONFIG_HOME when absolute, else ~/.config.
  std::expected<std::string, std::string> config_dir() const;
  // $XDG_DATA_HOME (when absolute, else ~/.local/share) / identifier.
  std::expected<std::string, std::string> app_data_dir() const;
  // config_dir() / identifier.
  std::expected<std::string, std::string> app_config_dir() const;
  // The XDG user-dirs download entry; no fall-back ("unknown path").
  std::expected<std::string, std::string> download_dir() const;
  std::expected<std::string, std::string> home_dir() const;

 private:
  std::string identifier_;
};

}  // namespace shell
