/*
 * Answers a page's path commands: a handler reads its arguments in turn, stops at the first that
 * is refused, and resolves with what the path text functions make of them. Only two handlers look
 * beyond their arguments: "resolve" takes the process's working folder, "resolve_directory" asks
 * the app's path resolver. The table in handle_command picks the handler; a name outside it
 * returns false and leaves the call unanswered here.
 */
#include "shell/plugins/path_commands.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/path_text.h"
#include "shell/plugins/plugin_command.h"

namespace shell {

namespace {

// One item that is not a text refuses the whole list, so a caller never gets part of it. An empty
// array passes and gives an empty vector.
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
  // Has to come before the conversion below, which would wrap such a number: 18446744073709551615
  // would become -1, and the error would name a number the page never sent.
  if (number.is_number_unsigned() && number.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::unexpected(fmt::format("unknown base directory {}", number.dump()));
  // A JSON number written as 1.0 is held as a float and is refused here, although its value is
  // whole.
  if (!number.is_number_integer()) return std::unexpected(invoke.invalid_arg("directory", "expected an integer"));
  return number.get<std::int64_t>();
}

std::string current_dir() {
  // GLib returns newly allocated text, hence the holder; the result is copied from it before the
  // holder goes out of scope.
  GText cwd(g_get_current_dir());
  return cwd.get();
}

}  // namespace

std::expected<std::string, std::string> base_directory(const PathResolver& resolver, std::int64_t directory) {
  // The cast is defined for every number because the enum's underlying type is std::int64_t. A
  // number without a case, such as 5 or -1, falls out of the switch to the error.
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

namespace {

void run_join(Invoke& invoke) {
  auto parts = texts_arg(invoke, "paths");
  if (refused(invoke, parts)) return;
  invoke.resolve(path_join(*parts));
}

void run_resolve(Invoke& invoke) {
  auto parts = texts_arg(invoke, "paths");
  if (refused(invoke, parts)) return;
  invoke.resolve(path_resolve(*parts, current_dir()));
}

void run_resolve_directory(Invoke& invoke) {
  auto directory = directory_arg(invoke);
  if (refused(invoke, directory)) return;
  auto path = invoke.arg_optional_string("path");
  if (refused(invoke, path)) return;
  auto base = base_directory(invoke.app().path(), *directory);
  if (refused(invoke, base)) return;
  // A missing and an empty path both give the folder as the resolver names it, not normalized. An
  // absolute path does not replace the folder: "/home/u" with "/x" gives "/home/u/x".
  invoke.resolve(!*path || (*path)->empty() ? *base : path_join({*base, **path}));
}

void run_basename(Invoke& invoke) {
  auto path = invoke.arg_string("path");
  if (refused(invoke, path)) return;
  auto ext = invoke.arg_optional_string("ext");
  if (refused(invoke, ext)) return;
  invoke.resolve(path_basename(*path, ext->value_or("")));
}

// A command that answers with what `transform` makes of the "path" argument.
template <auto transform>
void run_on_path(Invoke& invoke) {
  auto path = invoke.arg_string("path");
  if (refused(invoke, path)) return;
  invoke.resolve(transform(*path));
}

}  // namespace

bool PathPlugin::handle_command(const std::string& command, Invoke& invoke) {
  // Entries are plain function pointers, so run_on_path takes its function as a template argument
  // instead of capturing it.
  static constexpr PluginCommand<> commands[] = {
      {"basename", run_basename},
      {"dirname", run_on_path<path_dirname>},
      {"extname", run_on_path<path_extname>},
      {"is_absolute", run_on_path<path_is_absolute>},
      {"join", run_join},
      {"normalize", run_on_path<path_normalize>},
      {"resolve", run_resolve},
      {"resolve_directory", run_resolve_directory},
  };
  return run_command(commands, command, invoke);
}

}  // namespace shell
