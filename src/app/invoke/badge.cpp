/*
 * Turns the page's badge commands into a number on the main window's launcher entry, or into its
 * removal. Counts pass through set_badge_from_count as decimal text and join labels in
 * set_badge_from_label, which parses the text and calls the launcher. The shared badge_count is
 * written before the launcher is asked, so it keeps its new value even when the command returns an
 * error.
 */
#include "app/invoke/badge.h"

#include <fmt/format.h>

#include "app/window/window_labels.h"
#include "shell/app.h"
#include "shell/launcher_badge.h"

namespace orbitdesk {

std::atomic<std::int64_t> badge_count{0};

BadgeResult set_badge_from_label(shell::App& app, std::optional<std::string_view> label) {
  if (!app.get_window(main_window_label)) return std::unexpected(std::string("Main window not found"));
  std::optional<std::int64_t> count;
  if (label) count = parse_badge_number(*label);
  if (auto set = shell::set_badge_count(app, count); !set)
    return std::unexpected(fmt::format("Failed to set badge count: {}", set.error()));
  return {};
}

BadgeResult set_badge_from_count(shell::App& app, bool shown, std::int64_t count) {
  if (shown && count >= min_badge_count && count <= max_badge_count)
    return set_badge_from_label(app, std::to_string(count));
  return set_badge_from_label(app, std::nullopt);
}

BadgeResult increment_dock_badge(shell::App& app) {
  const std::int64_t next = next_badge_count(badge_count.load());
  badge_count.exchange(next);
  return set_badge_from_count(app, true, next);
}

BadgeResult set_dock_badge(shell::App& app, std::optional<std::int64_t> count) {
  const bool valid = count && *count >= min_badge_count && *count <= max_badge_count;
  // A missing or out-of-range count stores 0, so the next increment shows 1.
  badge_count.exchange(valid ? *count : 0);
  return set_badge_from_count(app, valid, count.value_or(0));
}

BadgeResult set_dock_badge_label(shell::App& app, std::optional<std::string> label) {
  badge_count.exchange(0);
  const std::string_view trimmed = label ? trim_badge_label(*label) : std::string_view();
  if (trimmed.empty()) return set_badge_from_label(app, std::nullopt);
  // A label that is too long returns before the launcher is called: the badge shown stays, though
  // badge_count is already 0.
  if (badge_label_length(trimmed) > max_badge_label_length)
    return std::unexpected(fmt::format("Badge label must be {} characters or fewer", max_badge_label_length));
  return set_badge_from_label(app, trimmed);
}

BadgeResult clear_dock_badge(shell::App& app) {
  badge_count.exchange(0);
  return set_badge_from_count(app, false, 0);
}

}  // namespace orbitdesk
