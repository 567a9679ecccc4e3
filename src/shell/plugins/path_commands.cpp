#include "shell/plugins/path_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/path_text.h"

namespace shell {

namespace {

std::expected<std::vector<std::string>, std::string> texts_arg(const Invoke& invoke, const std::string& key) {
  auto value = invoke.raw_arg(key);
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& list = **value;
  if (!list.is_array()) return std::unexpected(invoke.invalid_arg(key, "expected an array of texts"));
  std::vector<std::string> texts;
  for (const auto& item : list) {
    if (!item.is_string()) return std::unexpected(invoke.invalid_arg(key, "expected an array of texts"));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::expected<std::int64_t, std::string> directory_arg(const Invoke& invoke) {
  auto value = invoke.raw_arg("directory");
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& number = **value;
  if (number.is_number_unsigned() && number.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::unexpected(fmt::format("unknown base directory {}", number.dump()));
  if (!number.is_number_integer()) return std::unexpected(invoke.invalid_arg("directory", "expected an integer"));
  return number.get<std::int64_t>();
}

std::string current_dir() {
  GText cwd(g_get_current_dir());
  return cwd.get();
}

std::expected<nlohmann::json, std::string> run(const std::string& command, const Invoke& invoke) {
  if (command == "join" || command == "resolve") {
    auto parts = texts_arg(invoke, "paths");
    if (!parts) return std::unexpected(parts.error());
    return command == "join" ? path_join(*parts) : path_resolve(*parts, current_dir());
  }
  if (command == "resolve_directory") {
    auto directory = directory_arg(invoke);
    if (!directory) return std::unexpected(directory.error());
    auto path = invoke.arg_optional_string("path");
    if (!path) return std::unexpected(path.error());
    auto base = base_directory(invoke.app().path(), *directory);
    if (!base) return std::unexpected(base.error());
    if (!*path || (*path)->empty()) return *base;
    return path_join({*base, **path});
  }
  auto path = invoke.arg_string("path");
  if (!path) return std::unexpected(path.error());
  if (command == "basename") {
    auto ext = invoke.arg_optional_string("ext");
    if (!ext) return std::unexpected(ext.error());
    return path_basename(*path, ext->value_or(""));
  }
  if (command == "dirname") return path_dirname(*path);
  if (command == "extname") return path_extname(*path);
  if (command == "is_absolute") return path_is_absolute(*path);
  return path_normalize(*path);  // "normalize"
}

}  // namespace

std::expected<std::string, std::string> base_directory(const PathResolver& resolver, std::int64_t directory) {
  switch (static_cast<BaseDirectory>(directory)) {
    case BaseDirectory::Home:
      return resolver.home_dir();
    case BaseDirectory::Config:
      return resolver.config_dir();
    case BaseDirectory::AppConfig:
      return resolver.app_config_dir();
    case BaseDirectory::AppData:
      return resolver.app_data_dir();
    case BaseDirectory::Download:
      return resolver.download_dir();
  }
  return std::unexpected(fmt::format("unknown base directory {}", directory));
}

bool PathPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr std::string_view commands[] = {"basename", "dirname",   "extname", "is_absolute",
                                                  "join",     "normalize", "resolve", "resolve_directory"};
  if (std::ranges::find(commands, std::string_view(command)) == std::end(commands)) return false;
  auto answer = run(command, invoke);
  if (answer)
    invoke.resolve(std::move(*answer));
  else
    invoke.reject(std::move(answer.error()));
  return true;
}

}  // namespace shell
