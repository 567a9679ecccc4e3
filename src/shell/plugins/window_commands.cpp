#include "shell/plugins/window_commands.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/runtime.h"

namespace shell {

namespace {

void answer(const Invoke& invoke, const Status& status) {
  if (status)
    invoke.resolve(nullptr);
  else
    invoke.reject(status.error());
}

template <typename T>
void answer(const Invoke& invoke, const std::expected<T, std::string>& value) {
  if (value)
    invoke.resolve(*value);
  else
    invoke.reject(value.error());
}

}  // namespace

std::expected<std::shared_ptr<Window>, std::string> command_window(const Invoke& invoke) {
  auto label = invoke.arg_optional_string("label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return invoke.window_arg();
  auto window = invoke.app().get_window(**label);
  if (!window) return std::unexpected(fmt::format("window not found: {}", **label));
  return window;
}

bool WindowCommandsPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr std::string_view commands[] = {"close",          "is_fullscreen", "maximize",
                                                  "minimize",       "set_fullscreen", "set_resizable",
                                                  "start_dragging", "theme",          "toggle_maximize"};
  if (std::ranges::find(commands, std::string_view(command)) == std::end(commands)) return false;

  auto target = command_window(invoke);
  if (!target) {
    invoke.reject(target.error());
    return true;
  }
  Window& window = **target;

  if (command == "set_fullscreen" || command == "set_resizable") {
    auto value = invoke.arg_bool("value");
    if (!value) {
      invoke.reject(value.error());
    } else if (command == "set_resizable") {
      answer(invoke, window.set_resizable(*value));
    } else {
      // The answer waits for the window manager, which must not hold up the
      // GUI thread that delivers its answer.
      runtime().spawn([window = *target, fullscreen = *value, invoke] {
        answer(invoke, window->set_fullscreen(fullscreen));
      });
    }
  } else if (command == "close") {
    answer(invoke, window.request_close());
  } else if (command == "is_fullscreen") {
    answer(invoke, window.is_fullscreen());
  } else if (command == "maximize") {
    answer(invoke, window.maximize());
  } else if (command == "minimize") {
    answer(invoke, window.minimize());
  } else if (command == "toggle_maximize") {
    answer(invoke, window.toggle_maximize());
  } else if (command == "start_dragging") {
    answer(invoke, window.start_dragging());
  } else {  // "theme"
    auto theme = window.theme();
    if (theme)
      invoke.resolve(*theme == Theme::Dark ? "dark" : "light");
    else
      invoke.reject(theme.error());
  }
  return true;
}

}  // namespace shell
