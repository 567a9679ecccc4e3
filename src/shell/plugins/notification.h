#pragma once
// Desktop notifications through the desktop notification service
// (org.freedesktop.Notifications on the session bus), for the program and for
// pages ("plugin:notification|...").
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/plugins/plugin_command.h"
#include "shell/session_bus.h"

namespace shell {

class App;

struct NotificationContent {
  std::string title;
  std::string body;
  std::string icon;  // an icon name, a file address or a path; empty for none
  std::string image_path;  // an image file shown as the notification's picture; empty for none
  std::string desktop_entry;  // the desktop entry's name without ".desktop"; empty for none
};

// The content of a page's notification options: "title" (a text) is needed,
// "body" and "icon" are texts or absent (null counts as absent); other keys
// are not shown.
std::expected<NotificationContent, std::string> notification_content_from_options(const nlohmann::json& options);

// A notification the service showed: the service's id for it, and whether
// the service reports the user's click on it (it shows the actions it is
// sent: "actions" is among its capabilities).
struct ShownNotification {
  std::uint32_t id = 0;
  bool reports_clicks = false;
};

class NotificationBuilder {
 public:
  // `app_name` is the name the desktop shows as the sender.
  explicit NotificationBuilder(std::string app_name);
  // Sent as the application's product name, under the desktop entry named
  // after the application's identifier.
  explicit NotificationBuilder(const App& app);

  NotificationBuilder& title(std::string title);
  NotificationBuilder& body(std::string body);
  NotificationBuilder& icon(std::string icon);
  // Sent as the "image-path" hint: the file must stay until the
  // notification is gone (see on_closed).
  NotificationBuilder& image_path(std::string path);
  NotificationBuilder& desktop_entry(std::string entry);
  // Offers the "default" action, what a click on the notification does on
  // most desktops; servers that show it as a button show `label` on it.
  // `activated` runs on the GUI thread each time the service that showed the
  // notification reports it.
  NotificationBuilder& on_default_action(std::string label, std::function<void()> activated);
  // `closed` runs once on the GUI thread when the notification is gone:
  // the service closed it, never showed it, or went away; or so many later
  // ones were shown that this one is no longer followed.
  NotificationBuilder& on_closed(std::function<void()> closed);

  // Hands the notification to the service; never waits for it. `sent`
  // (may be empty) runs on the GUI thread once the request is on the session
  // bus, or with the error that kept it off (no session bus). `shown` (may be
  // empty) runs on the GUI thread when the service has answered a request
  // that was sent: the notification, or the service's error. Whether the
  // service reports clicks is asked only for one with a default action.
  void show(std::function<void(Status)> sent,
            std::function<void(std::expected<ShownNotification, std::string>)> shown = {}) const;

 private:
  std::string app_name_;
  NotificationContent content_;
  std::string default_action_label_;
  std::function<void()> activated_;
  std::function<void()> closed_;
};

// Asks the service to close a notification it showed; nothing waits for its
// answer.
void close_notification(std::uint32_t id);

// Plugin "notification": commands for pages ("plugin:notification|..."). The
// desktop shows what it is sent and reports nothing back to pages;
// permission is always granted, there are no channels, no scheduled
// notifications and no action types. A page's numeric "id" is remembered
// with the service's id so that "cancel" and "remove_active" can close what
// the page showed. It installs no page script: the page's `Notification` is
// the application's to give. A page's call is answered when the service has
// answered; the GUI thread never waits for it. All of its state lives on the
// GUI thread.
class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  bool handle_command(const std::string& command, Invoke& invoke) override;

  // One notification a page asked for, as read from its options.
  struct PageNotification {
    NotificationContent content;
    std::optional<std::int64_t> page_id;  // the page's own id, a whole number
  };

 private:
  // Shows list[index] and the ones after it, one after another, then answers
  // the page; the first failure is the answer and ends the list.
  void show_for_page(std::string app_name, std::shared_ptr<const std::vector<PageNotification>> list,
                     std::size_t index, Invoke invoke);
  void close_for_page(const std::vector<std::int64_t>& page_ids);

  // The commands that read what a page asks to show (one options object
  // under `key`, or a list of them for a batch) or the ids it asks to close.
  void show_command(Invoke& invoke, const char* key, bool batch);
  void close_command(Invoke& invoke);
  // The page's commands, each run with this plugin, whose state they share.
  static const PluginCommand<NotificationPlugin&> commands_[];

  // A notification shown for a page that gave an id. Until the service has
  // answered its id is unknown; a close asked for meanwhile follows the answer.
  struct Shown {
    std::int64_t page_id;
    std::uint64_t serial;  // tells apart two shown under one page id
    std::optional<std::uint32_t> service_id;
    bool close_when_shown = false;
  };
  Shown& remember(std::int64_t page_id);
  // The service's answer for the entry `serial`: its id, or none when it
  // was not shown.
  void settle(std::uint64_t serial, std::optional<std::uint32_t> service_id);

  // The most recent ones only.
  static constexpr std::size_t remembered_ids = 256;
  std::deque<Shown> shown_ids_;
  std::uint64_t last_serial_ = 0;
};

}  // namespace shell
