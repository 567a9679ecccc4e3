/*
 * Maps a page's action text to a NavigateAction by exact comparison, so "Reload" or an empty text
 * gets the error, which quotes the input.
 */
#include "app/invoke/navigate_action.h"

#include <fmt/format.h>

namespace orbitdesk {

std::expected<NavigateAction, std::string> parse_navigate_action(std::string_view action) {
  if (action == "reload") return NavigateAction::Reload;
  if (action == "back") return NavigateAction::Back;
  if (action == "forward") return NavigateAction::Forward;
  if (action == "home") return NavigateAction::Home;
  return std::unexpected(
      fmt::format("Unknown webview_navigate action '{}' (expected reload|back|forward|home)", action));
}

}  // namespace orbitdesk
