/*
 * Turns the configured text into a folder that exists on disk, or into an error text. An empty
 * setting, a tilde form and a plain path are resolved differently, but each ends in create_folder.
 */
#include "util/download_dir.h"

#include <system_error>

#include <fmt/format.h>

#include "shell/paths.h"

namespace orbitdesk {

namespace {

std::expected<std::filesystem::path, std::string> create_folder(std::filesystem::path folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists is not an error.
  if (error) return std::unexpected(fmt::format("Cannot create download directory {}: {}", folder.string(), error.message()));
  return folder;
}

}  // namespace

std::expected<std::filesystem::path, std::string> download_dir_from_setting(std::string_view setting,
                                                                            const shell::PathResolver& paths) {
  if (setting.empty()) {
    auto folder = paths.download_dir();
    if (!folder) return std::unexpected(folder.error());
    return create_folder(*folder);
  }

  std::filesystem::path candidate;
  // With /home/u as home, "~/a" becomes /home/u/a; "~other/a" is not expanded and fails the
  // absolute-path test below.
  if (setting == "~" || setting.starts_with("~/")) {
    auto home = paths.home_dir();
    if (!home) return std::unexpected(home.error());
    std::string_view rest = setting == "~" ? std::string_view() : setting.substr(2);
    // Joining an absolute path would discard the home folder: "~//etc" leaves "/etc", which would
    // replace it.
    if (rest.starts_with('/'))
      return std::unexpected(std::string("Download directory after ~/ must be relative to the home directory"));
    candidate = rest.empty() ? std::filesystem::path(*home) : std::filesystem::path(*home) / rest;
  } else {
    candidate = std::filesystem::path(std::string(setting));
  }
  // A NUL would end the path early in the system calls, so it is refused.
  if (!candidate.string().starts_with('/') || setting.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("Download directory must be an absolute path or ~/path"));
  return create_folder(std::move(candidate));
}

}  // namespace orbitdesk
