#pragma once
// The action a page names for webview_navigate.
#include <expected>
#include <string>
#include <string_view>

namespace orbitdesk {

enum class NavigateAction { Reload, Back, Forward, Home };
// The action named exactly (case-sensitive), or the page's error text.
std::expected<NavigateAction, std::string> parse_navigate_action(std::string_view action);

}  // namespace orbitdesk
