/*
 * Opens an address from native code or from a page, with the desktop's default handler or with a
 * named program from the allow-list. The page command checks its arguments first, then runs
 * open_address on the runtime's blocking pool and replies from there with the outcome.
 */
#include "shell/plugins/shell_open.h"

#include <memory>

#include <fmt/format.h>
#include <glib.h>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/open_rule.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/plugin_command.h"
#include "shell/page_script.h"
#include "shell/runtime.h"
#include "shell/scripts/scripts.h"

namespace shell {

namespace {

// Starts `program` with the address as its single argument. Without
// G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left.
Status spawn_opener(const std::string& program, const std::string& address) {
  // The list must end in null. There is no G_SPAWN_SEARCH_PATH below, so `program` has to be a
  // path to the executable, not a bare name to look up.
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(address.c_str()), nullptr};
  GError* raw_error = nullptr;
  // Success means that the program was started; its exit status is not seen here.
  if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, nullptr, &raw_error))
    return {};
  OwnedGError error(raw_error);
  return std::unexpected(fmt::format("Failed to start {}: {}", program, error->message));
}

}  // namespace

Status open_address(const std::string& address, const std::optional<std::string>& with) {
  // Checked here too, because native callers reach this function without passing through run_open.
  if (auto allowed = check_open_address(address); !allowed) return allowed;
  if (!with) return open_url(address);
  auto program = find_allowed_opener(*with);
  if (!program) return std::unexpected(program.error());
  return spawn_opener(*program, address);
}

std::vector<UserScript> ShellOpenPlugin::page_scripts() const {
  return {UserScript{installed_text(scripts::open_links), false}};
}

namespace {

void run_open(Invoke& invoke) {
  auto path = invoke.arg_string("path");
  if (refused(invoke, path)) return;
  auto with = invoke.arg_optional_string("with");
  if (refused(invoke, with)) return;
  // Refusals answer at once; the launch itself may wait on the desktop.
  if (refused(invoke, check_open_address(*path))) return;
  // Only the refusal matters here; open_address looks the program up again when it runs.
  if (*with && refused(invoke, find_allowed_opener(**with))) return;
  // The lambda holds copies, since it can run after this function has returned.
  runtime().spawn_blocking(
      [invoke, address = *path, with = *with] { reply_with(invoke, open_address(address, with)); });
}

}  // namespace

bool ShellOpenPlugin::handle_command(const std::string& command, Invoke& invoke) {
  static constexpr PluginCommand<> commands[] = {
      {"open", run_open},
  };
  return run_command(commands, command, invoke);
}

}  // namespace shell
