#pragma once
// The launcher badge of the main window, kept from the page's application
// badge calls. The launcher shows numbers only: a label that is not a
// number clears the badge.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
class App;
}  // namespace shell

namespace orbitdesk {

inline constexpr std::int64_t min_badge_count = 1;
inline constexpr std::int64_t max_badge_count = 99999;
inline constexpr std::size_t max_badge_label_length = 16;  // characters, after trimming

// The count last shown by increment_dock_badge or set_dock_badge; 0 once
// cleared. Only increment_dock_badge reads it; the badge commands all run
// on the GUI thread, one at a time, so a load followed by a swap suffices.
extern std::atomic<std::int64_t> badge_count;

using BadgeResult = std::expected<void, std::string>;

BadgeResult increment_dock_badge(shell::App& app);
BadgeResult set_dock_badge(shell::App& app, std::optional<std::int64_t> count);
BadgeResult set_dock_badge_label(shell::App& app, std::optional<std::string> label);
BadgeResult clear_dock_badge(shell::App& app);

// Shows `count` when `shown` and it lies in 1..99999, else clears the badge.
BadgeResult set_badge_from_count(shell::App& app, bool shown, std::int64_t count);
// Shows the label on the main window's launcher entry when it is a number,
// else clears it.
BadgeResult set_badge_from_label(shell::App& app, std::optional<std::string_view> label);

// The rules under the commands, apart from the application.
// count + 1 without wrapping, held to 1..99999.
std::int64_t next_badge_count(std::int64_t count);
// An optional '+' or '-' and one or more ASCII digits, within 64 bits.
std::optional<std::int64_t> parse_badge_number(std::string_view label);
// Without Unicode white space at either end.
std::string_view trim_badge_label(std::string_view label);
// Characters (Unicode scalar values) of a UTF-8 text.
std::size_t badge_label_length(std::string_view label);

}  // namespace orbitdesk
