#pragma once
// Desktop notifications for the page's notification bridge. A click on a
// notification that the notification server reports reaches the page that
// raised it, and brings its window forward.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/invoke/params.h"
#include "util/ui_language.h"

namespace shell {
class App;
class Window;
}  // namespace shell

namespace orbitdesk {

// What the page learns of a shown notification. `native_click`: the
// notification server reports clicks (it shows actions), so the page hears
// them from here and need not infer them from its window's focus.
// `suppressed` is never true here: a notification the service answered for
// is shown.
struct NotificationOutcome {
  bool native_click = false;
  bool suppressed = false;
};

// The label of the notification's default action, in the UI language:
// servers that show the default action as a button hide one without a label.
std::string default_action_label(UiLanguage language);

// {"nativeClick": ..., "suppressed": ...}
nlohmann::json notification_outcome_json(const NotificationOutcome& outcome);

using NotificationReply = std::expected<NotificationOutcome, std::string>;

// How long the page waits at most for its notification to be shown.
inline constexpr std::chrono::seconds notification_answer_limit{25};

// Checks the id and shows the notification with the page's title, body and
// icon. An icon that is a web address of the page's site or a data: address
// is loaded and handed over as an image; one that cannot be loaded leaves
// the notification without an icon and is written to standard error. The
// silent flag is not passed on. When the server reports the user's click on
// the notification, the page in `window` is called with the id (it hears
// "click" on that notification if it is still the document that raised it)
// and `window` comes forward.
// `reply` runs once on the GUI thread: at once for a refused id, else when
// the notification service has answered (shown, or its error), or with an
// error when it has not answered in time. Nothing waits meanwhile.
void send_notification(shell::App& app, std::shared_ptr<shell::Window> window, const NotificationParams& params,
                       std::function<void(NotificationReply)> reply);

// Checks the id; a notification already shown stays until the desktop or the
// user removes it.
std::expected<void, std::string> close_notification(std::string_view id);

}  // namespace orbitdesk
