/*
 * Answers the window plugin's page commands by matching a name in a table, finding the target
 * window and running the matching entry on it. The name is looked up before the label is read, so
 * an unknown command returns false with no reply given. After a match, each path leads to an
 * answer: an error for a bad argument or window, else the operation's result.
 */
#include "shell/plugins/window_commands.h"


#include <fmt/format.h>

#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/plugins/plugin_command.h"
#include "shell/runtime.h"

namespace shell {

std::expected<std::shared_ptr<Window>, std::string> command_window(const Invoke& invoke) {
  // Two layers: the outer result fails when the argument cannot be read, the inner optional is
  // empty when the page gave no label.
  auto label = invoke.arg_optional_string("label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return invoke.window_arg();
  auto window = invoke.app().get_window(**label);
  if (!window) return std::unexpected(fmt::format("window not found: {}", **label));
  return window;
}

bool run_window_command(std::span<const WindowCommand> table, const std::string& command, Invoke& invoke) {
  auto found = find_command(table, command);
  if (!found) return false;
  auto target = command_window(invoke);
  // A refused target has already been answered, so the command still counts as handled.
  if (!refused(invoke, target)) found->run(invoke, *target);
  return true;
}

namespace {

void run_set_fullscreen(Invoke& invoke, const std::shared_ptr<Window>& window) {
  auto value = invoke.arg_bool("value");
  // Checked before the task is spawned, so a bad value is answered at once. The task copies the
  // window pointer and the invoke because both must outlive this call.
  if (refused(invoke, value)) return;
  // The answer waits for the window manager, which must not hold up the GUI
  // thread that delivers its answer.
  runtime().spawn([window, fullscreen = *value, invoke] { reply_with(invoke, window->set_fullscreen(fullscreen)); });
}

void run_set_resizable(Invoke& invoke, const std::shared_ptr<Window>& window) {
  auto value = invoke.arg_bool("value");
  if (refused(invoke, value)) return;
  reply_with(invoke, window->set_resizable(*value));
}

void run_theme(Invoke& invoke, const std::shared_ptr<Window>& window) {
  auto theme = window->theme();
  if (refused(invoke, theme)) return;
  invoke.resolve(*theme == Theme::Dark ? "dark" : "light");
}

// A command that answers with what the window's `operation` gives.
template <auto operation>
void run_on_window(Invoke& invoke, const std::shared_ptr<Window>& window) {
  // shared_ptr has no ->* operator, hence the raw pointer; the caller's shared_ptr keeps the
  // window alive during the call.
  reply_with(invoke, (window.get()->*operation)());
}

}  // namespace

bool WindowCommandsPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr WindowCommand commands[] = {
      {"close", run_on_window<&Window::request_close>},
      {"is_fullscreen", run_on_window<&Window::is_fullscreen>},
      {"maximize", run_on_window<&Window::maximize>},
      {"minimize", run_on_window<&Window::minimize>},
      {"set_fullscreen", run_set_fullscreen},
      {"set_resizable", run_set_resizable},
      {"start_dragging", run_on_window<&Window::start_dragging>},
      {"theme", run_theme},
      {"toggle_maximize", run_on_window<&Window::toggle_maximize>},
  };
  return run_window_command(commands, command, invoke);
}

}  // namespace shell
