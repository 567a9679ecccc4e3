#include "app/invoke/dispatch.h"

#include <array>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/invoke/badge.h"
#include "app/invoke/download.h"
#include "app/invoke/notifications.h"
#include "app/invoke/params.h"
#include "app/invoke/simple_commands.h"
#include "shell/runtime.h"

namespace orbitdesk {

namespace {

using shell::Invoke;

// Sends a command's outcome: null on success, else the error text.
void reply_with(const Invoke& invoke, const std::expected<void, std::string>& outcome) {
  if (outcome)
    invoke.resolve(nullptr);
  else
    invoke.reject(outcome.error());
}

// The record under "params", or the argument error naming it.
template <typename Reader>
auto record_arg(const Invoke& invoke, Reader read) -> decltype(read(std::declval<const nlohmann::json&>())) {
  auto value = invoke.raw_arg("params");
  if (!value) return std::unexpected(value.error());
  auto record = read(**value);
  if (!record) return std::unexpected(invoke.invalid_arg("params", record.error()));
  return record;
}

// Each command reads its arguments in order and stops at the first that
// cannot be read; that error is the reply.
#define LUMO_READ_ARG(name, expression)    \
  auto name = (expression);                \
  if (!name) {                             \
    invoke.reject(std::move(name.error())); \
    return;                                \
  }

void run_download_file(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(params, record_arg(invoke, read_download_file_params));
  // The reply comes when the transfer ends, long after this task has returned.
  start_download_file(std::move(*window), invoke.app(), std::move(*params),
                      [invoke](const std::expected<void, std::string>& outcome) { reply_with(invoke, outcome); });
}

void run_send_notification(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(params, record_arg(invoke, read_notification_params));
  send_notification(invoke.app(), std::move(*window), *params, [invoke](NotificationReply outcome) {
    if (outcome)
      invoke.resolve(notification_outcome_json(*outcome));
    else
      invoke.reject(std::move(outcome.error()));
  });
}

void run_close_notification(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(id, invoke.arg_string("id"));
  reply_with(invoke, close_notification(*id));
}

void run_increment_dock_badge(Invoke& invoke) { reply_with(invoke, increment_dock_badge(invoke.app())); }

void run_set_dock_badge(Invoke& invoke) {
  LUMO_READ_ARG(count, invoke.arg_optional_i64("count"));
  reply_with(invoke, set_dock_badge(invoke.app(), *count));
}

void run_set_dock_badge_label(Invoke& invoke) {
  LUMO_READ_ARG(label, invoke.arg_optional_string("label"));
  reply_with(invoke, set_dock_badge_label(invoke.app(), std::move(*label)));
}

void run_clear_dock_badge(Invoke& invoke) { reply_with(invoke, clear_dock_badge(invoke.app())); }

void run_update_theme_mode(Invoke& invoke) {
  LUMO_READ_ARG(mode, invoke.arg_string("mode"));
  update_theme_mode(invoke.app(), *mode);
  invoke.resolve(nullptr);
}

void run_set_zoom(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(percent, invoke.arg_number("percent"));
  reply_with(invoke, set_zoom(**window, *percent));
}

void run_webview_navigate(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(action, invoke.arg_string("action"));
  reply_with(invoke, webview_navigate(*window, invoke.app(), *action));
}

void run_set_title_bar_color(Invoke& invoke) {
  LUMO_READ_ARG(window, invoke.window_arg());
  LUMO_READ_ARG(red, invoke.arg_byte("red"));
  LUMO_READ_ARG(green, invoke.arg_byte("green"));
  LUMO_READ_ARG(blue, invoke.arg_byte("blue"));
  set_title_bar_color(**window, *red, *green, *blue);
  invoke.resolve(nullptr);
}

void run_quit_app(Invoke& invoke) {
  quit_app(invoke.app());
  invoke.resolve(nullptr);
}

void run_reveal_download(Invoke& invoke) {
  // The reply comes when the desktop has shown the file, or has failed to.
  reveal_download(invoke.app(), [invoke](const CommandResult& outcome) { reply_with(invoke, outcome); });
}

#undef LUMO_READ_ARG

// Where a command runs. A download's first steps wait on the file system and
// on the web view's cookies, so it starts on the blocking pool and never
// holds up the runtime's workers (which carry the reveal fallbacks and the
// other tasks); its transfer then runs on the downloads' own thread.
enum class Runs { handler, task, blocking_task };

struct Command {
  std::string_view name;
  void (*run)(Invoke&);
  Runs runs;
};

// In the order the names are tested.
constexpr std::array<Command, 13> commands{{
    {"download_file", run_download_file, Runs::blocking_task},
    {"send_notification", run_send_notification, Runs::handler},
    {"close_notification", run_close_notification, Runs::handler},
    {"increment_dock_badge", run_increment_dock_badge, Runs::handler},
    {"set_dock_badge", run_set_dock_badge, Runs::handler},
    {"set_dock_badge_label", run_set_dock_badge_label, Runs::handler},
    {"clear_dock_badge", run_clear_dock_badge, Runs::handler},
    {"update_theme_mode", run_update_theme_mode, Runs::task},
    {"set_zoom", run_set_zoom, Runs::handler},
    {"webview_navigate", run_webview_navigate, Runs::handler},
    {"set_title_bar_color", run_set_title_bar_color, Runs::handler},
    {"quit_app", run_quit_app, Runs::handler},
    {"reveal_download", run_reveal_download, Runs::handler},
}};

}  // namespace

bool handle_invoke(shell::Invoke& invoke) {
  for (const Command& command : commands) {
    if (command.name != invoke.command()) continue;
    switch (command.runs) {
      case Runs::handler:
        command.run(invoke);
        break;
      case Runs::task:
        shell::runtime().spawn([run = command.run, task = std::move(invoke)]() mutable { run(task); });
        break;
      case Runs::blocking_task:
        shell::runtime().spawn_blocking([run = command.run, task = std::move(invoke)]() mutable { run(task); });
        break;
    }
    return true;
  }
  return false;
}

}  // namespace orbitdesk
