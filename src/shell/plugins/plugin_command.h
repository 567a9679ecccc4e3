#pragma once
// The form of a plugin's commands: a table of names, each with the function
// that answers it, and one way to stop a command at an argument or a check
// that refuses the call, the refusal being the reply.
#include <expected>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "shell/invoke.h"

namespace shell {

// One command of a plugin. `Context` is what the plugin reads for all its
// commands before it runs one, such as the window they act on.
template <typename... Context>
struct PluginCommand {
  std::string_view name;
  void (*run)(Invoke& invoke, Context... context);
};

// The entry of `table` named `name`, or null.
template <typename Table>
auto find_command(const Table& table, std::string_view name) -> decltype(std::data(table)) {
  for (const auto& command : table)
    if (command.name == name) return &command;
  return nullptr;
}

// Runs the entry of `table` named `command` with `context`. False when there
// is none: the shell then answers the call as not found.
template <typename Table, typename... Context>
bool run_command(const Table& table, const std::string& command, Invoke& invoke, Context&&... context) {
  auto found = find_command(table, command);
  if (!found) return false;
  found->run(invoke, std::forward<Context>(context)...);
  return true;
}

// True when `outcome` is an error; the page then has it as its reply and the
// command goes no further.
template <typename T>
bool refused(const Invoke& invoke, const std::expected<T, std::string>& outcome) {
  if (outcome) return false;
  invoke.reject(outcome.error());
  return true;
}

// Replies with the value of `outcome` (null when it has none), or its error.
template <typename T>
void reply_with(const Invoke& invoke, const std::expected<T, std::string>& outcome) {
  if (refused(invoke, outcome)) return;
  if constexpr (std::is_void_v<T>)
    invoke.resolve(nullptr);
  else
    invoke.resolve(*outcome);
}

}  // namespace shell
