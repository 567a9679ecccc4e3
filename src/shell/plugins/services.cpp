/*
 * Turns down the commands of two plugins by name, without reading their arguments. A listed
 * command is rejected with a text such as "plugin:http|fetch is not available"; any other returns
 * false with no reply, so the caller can treat it as unknown.
 */
#include "shell/plugins/services.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "shell/invoke.h"

namespace shell {

namespace {

// The list's length is deduced, so lists of different sizes share this one function.
template <std::size_t N>
bool answer_not_available(std::string_view plugin, const std::array<std::string_view, N>& commands,
                          const std::string& command, Invoke& invoke) {
  if (std::find(commands.begin(), commands.end(), command) == commands.end()) return false;
  invoke.reject(fmt::format("plugin:{}|{} is not available", plugin, command));
  return true;
}

constexpr std::array<std::string_view, 2> oauth_commands = {"start", "cancel"};
constexpr std::array<std::string_view, 4> http_commands = {"fetch", "fetch_cancel", "fetch_send",
                                                           "fetch_read_body"};

}  // namespace

bool OAuthPlugin::handle_command(const std::string& command, Invoke& invoke) {
  return answer_not_available(name(), oauth_commands, command, invoke);
}

bool HttpPlugin::handle_command(const std::string& command, Invoke& invoke) {
  return answer_not_available(name(), http_commands, command, invoke);
}

}  // namespace shell
