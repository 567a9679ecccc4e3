#include "shell/paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace shell {

namespace {

constexpr const char* unknown_path = "unknown path";

std::unexpected<std::string> unknown() { return std::unexpected(std::string(unknown_path)); }

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::string join(std::string base, std::string_view name) {
  if (base.empty() || base.back() != '/') base += '/';
  base += name;
  return base;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of one `KEY="value"` line of a user-dirs file, or nothing when
// the line is not such an entry for `key`. The file is written for a POSIX
// shell: the value is double-quoted with backslash escapes, and it is either
// "$HOME" followed by a path or an absolute path.
// A "$HOME" value with no known home folder is an error.
std::optional<std::expected<std::string, std::string>> user_dir_entry(std::string_view line, std::string_view key,
                                                                      const std::expected<std::string, std::string>& home) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (line.substr(at, key.size()) != key) return std::nullopt;
  at += key.size();
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return std::nullopt;
  ++at;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  ++at;

  std::string value;
  bool closed = false;
  for (; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && at + 1 < line.size()) c = line[++at];
    value += c;
  }
  if (!closed) return std::nullopt;

  std::string path;
  if (value.starts_with("$HOME")) {
    std::string_view rest = std::string_view(value).substr(5);
    // "$HOMEDIR/x" would name another variable.
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    if (!home) return unknown();
    path = *home + std::string(rest);
  } else if (value.starts_with('/')) {
    path = value;
  } else {
    return std::nullopt;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::expected<std::string, std::string> PathResolver::home_dir() const {
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::string(home);
  // Without $HOME, the password database's entry (read afresh: GLib's own
  // lookup keeps the first answer for the life of the process).
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] != '\0')
    return std::string(found->pw_dir);
  return unknown();
}

std::expected<std::string, std::string> PathResolver::config_dir() const {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return *dir;
  auto home = home_dir();
  if (!home) return home;
  return join(std::move(*home), ".config");
}

std::expected<std::string, std::string> PathResolver::app_data_dir() const {
  std::string data;
  if (auto dir = absolute_env("XDG_DATA_HOME")) {
    data = std::move(*dir);
  } else {
    auto home = home_dir();
    if (!home) return home;
    data = join(std::move(*home), ".local/share");
  }
  return join(std::move(data), identifier_);
}

std::expected<std::string, std::string> PathResolver::app_config_dir() const {
  auto config = config_dir();
  if (!config) return config;
  return join(std::move(*config), identifier_);
}

std::expected<std::string, std::string> PathResolver::download_dir() const {
  auto config = config_dir();
  if (!config) return unknown();
  std::ifstream file(join(*config, "user-dirs.dirs"));
  if (!file) return unknown();
  const auto home = home_dir();

  // The last entry wins, as when a shell sources the file.
  std::optional<std::expected<std::string, std::string>> found;
  std::string line;
  while (std::getline(file, line)) {
    if (auto entry = user_dir_entry(line, "XDG_DOWNLOAD_DIR", home)) found = std::move(entry);
  }
  if (!found) return unknown();
  return *found;
}

}  // namespace shell
