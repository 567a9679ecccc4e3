/*
 * Looks up the run's shared window state and resolves its download setting to a folder, or returns
 * an error text when no state is registered.
 */
#include "app/window/download_folder.h"

#include "app/window/multi_window_state.h"
#include "shell/app.h"
#include "util/download_dir.h"

namespace orbitdesk {

std::expected<std::filesystem::path, std::string> resolve_download_dir(const shell::App& app) {
  auto state = app.state<MultiWindowState>();
  if (!state) return std::unexpected(std::string("Missing app download configuration"));
  return download_dir_from_setting(state->lumo_config.download_dir, app.path());
}

}  // namespace orbitdesk
