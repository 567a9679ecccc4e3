#include "shell/permission_table.h"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "shell/capability.h"

namespace shell {

namespace {

// The commands of the shell's own plugins that pages may be given, by the
// permission prefix that names them. A plugin's "default" set, where it has
// one, is the whole list.
struct PluginCommands {
  std::string_view prefix;  // before ":allow-x", ":deny-x", ":default"
  std::string_view plugin;  // NAME in "plugin:NAME|command"
  std::span<const std::string_view> commands;
  bool has_default;
};

constexpr std::array<std::string_view, 9> window_commands = {
    "close",          "is_fullscreen", "maximize", "minimize", "set_fullscreen", "set_resizable",
    "start_dragging", "theme",         "toggle_maximize"};

constexpr std::array<std::string_view, 2> webview_commands = {"internal_toggle_devtools", "print"};

constexpr std::array<std::string_view, 8> path_commands = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"};

constexpr std::array<std::string_view, 1> shell_commands = {"open"};

constexpr std::array<std::string_view, 17> notification_commands = {
    "batch",          "cancel",           "check_permissions",     "create_channel",    "delete_channel",
    "get_active",     "get_pending",      "is_permission_granted", "list_channels",     "notify",
    "permission_state", "register_action_types", "register_listener", "remove_active", "remove_listener",
    "request_permission", "show"};

constexpr std::array<PluginCommands, 5> plugin_table = {{
    {"core:window", "window", window_commands, false},
    {"core:webview", "webview", webview_commands, false},
    {"core:path", "path", path_commands, true},
    {"shell", "shell", shell_commands, false},
    {"notification", "notification", notification_commands, true},
}};

// "set-zoom" names the command "set_zoom".
std::string command_name(std::string_view permission_suffix) {
  std::string out(permission_suffix);
  std::ranges::replace(out, '-', '_');
  return out;
}

// An application command name as permissions spell it: lower-case words of
// letters and digits joined by single hyphens.
bool is_hyphenated_name(std::string_view name) {
  if (name.empty() || name.front() == '-' || name.back() == '-' || name.find("--") != std::string_view::npos)
    return false;
  return std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The part after "allow-" or "deny-", when the name has one of them.
std::optional<std::string_view> action_suffix(std::string_view name) {
  for (std::string_view action : {"allow-", "deny-"})
    if (name.starts_with(action)) return name.substr(action.size());
  return std::nullopt;
}

std::string unknown(std::string_view permission) { return fmt::format("unknown permission '{}'", permission); }

}  // namespace

bool is_deny_permission(std::string_view permission) {
  auto colon = permission.rfind(':');
  std::string_view name = colon == std::string_view::npos ? permission : permission.substr(colon + 1);
  return name.starts_with("deny-");
}

std::expected<std::vector<std::string>, std::string> resolve_permission(std::string_view permission) {
  auto colon = permission.rfind(':');
  if (colon == std::string_view::npos) {
    // The application's own commands: the shell does not know their list, so
    // an application permission stands for exactly the command it names.
    auto suffix = action_suffix(permission);
    if (!suffix || !is_hyphenated_name(*suffix)) return std::unexpected(unknown(permission));
    return std::vector<std::string>{command_name(*suffix)};
  }

  std::string_view prefix = permission.substr(0, colon);
  std::string_view name = permission.substr(colon + 1);
  auto plugin = std::ranges::find(plugin_table, prefix, &PluginCommands::prefix);
  if (plugin == plugin_table.end()) return std::unexpected(unknown(permission));
  auto qualified = [&](std::string_view command) { return fmt::format("plugin:{}|{}", plugin->plugin, command); };

  if (name == "default") {
    if (!plugin->has_default) return std::unexpected(unknown(permission));
    std::vector<std::string> commands;
    for (auto command : plugin->commands) commands.push_back(qualified(command));
    return commands;
  }
  auto suffix = action_suffix(name);
  if (!suffix || !is_hyphenated_name(*suffix)) return std::unexpected(unknown(permission));
  std::string command = command_name(*suffix);
  if (std::ranges::find(plugin->commands, command) == plugin->commands.end())
    return std::unexpected(unknown(permission));
  return std::vector<std::string>{qualified(command)};
}

}  // namespace shell
