#pragma once
// Desktop notifications for the page's notification bridge. Nothing is
// learnt about a notification after it is shown: no clicks, no closes.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/invoke/params.h"

namespace shell {
class App;
}  // namespace shell

namespace orbitdesk {

// What the page learns of a shown notification. Neither is ever true here:
// the desktop reports no clicks back and the notification is always shown.
struct NotificationOutcome {
  bool native_click = false;
  bool suppressed = false;
};

// {"nativeClick": ..., "suppressed": ...}
nlohmann::json notification_outcome_json(const NotificationOutcome& outcome);

using NotificationReply = std::expected<NotificationOutcome, std::string>;

// Checks the id and shows the notification with the page's title, body and
// icon as given. The id and the silent flag are not passed on. `reply` runs
// once: at once for a refused id, else on the GUI thread as soon as the
// request is on its way to the notification service (or could not be sent).
// It never waits for the service's answer; a failure that the service
// reports later is written to standard error.
void send_notification(shell::App& app, const NotificationParams& params,
                       std::function<void(NotificationReply)> reply);

// Checks the id; a notification already shown stays until the desktop or the
// user removes it.
std::expected<void, std::string> close_notification(std::string_view id);

}  // namespace orbitdesk
