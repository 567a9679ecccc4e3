#pragma once
// Desktop notifications for the page's notification bridge. The page learns
// nothing about a notification after it is shown: a click only brings its
// window forward.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/invoke/params.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace orbitdesk {

// What the page learns of a shown notification. Neither is ever true here:
// clicks reach the page through its window's focus, and a notification the
// service answered for is shown.
struct NotificationOutcome {
  bool native_click = false;
  bool suppressed = false;
};

// {"nativeClick": ..., "suppressed": ...}
nlohmann::json notification_outcome_json(const NotificationOutcome& outcome);

using NotificationReply = std::expected<NotificationOutcome, std::string>;

// How long the page waits at most for its notification to be shown.
inline constexpr std::chrono::seconds notification_answer_limit{25};

// Checks the id and shows the notification with the page's title, body and
// icon. An icon that is a web address of the page's site or a data: address
// is loaded and handed over as an image; one that cannot be loaded leaves
// the notification without an icon and is written to standard error. The
// id and the silent flag are not passed on. A click on the notification
// brings `window` forward, where the page hears of it through the focus.
// `reply` runs once on the GUI thread: at once for a refused id, else when
// the notification service has answered (shown, or its error), or with an
// error when it has not answered in time. Nothing waits meanwhile.
void send_notification(shell::App& app, std::shared_ptr<shell::Window> window, const NotificationParams& params,
                       std::function<void(NotificationReply)> reply);

// Checks the id; a notification already shown stays until the desktop or the
// user removes it.
std::expected<void, std::string> close_notification(std::string_view id);

}  // namespace orbitdesk
