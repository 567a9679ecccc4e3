#pragma once
// Desktop notifications through the desktop notification service
// (org.freedesktop.Notifications on the session bus), for the program and for
// pages ("plugin:notification|...").
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/plugin.h"

namespace shell {

class App;

struct NotificationContent {
  std::string title;
  std::string body;
  std::string icon;  // an icon name, a file address or a path; empty for none
};

// The content of a page's notification options: "title" (a text) is needed,
// "body" and "icon" are texts or absent (null counts as absent); other keys
// are not shown.
std::expected<NotificationContent, std::string> notification_content_from_options(const nlohmann::json& options);

class NotificationBuilder {
 public:
  // `app_name` is the name the desktop shows as the sender.
  explicit NotificationBuilder(std::string app_name);
  // Sent as the application's product name.
  explicit NotificationBuilder(const App& app);

  NotificationBuilder& title(std::string title);
  NotificationBuilder& body(std::string body);
  NotificationBuilder& icon(std::string icon);

  // Asks the service to show the notification; its id, or the service's
  // error. Blocks until the service answers.
  std::expected<std::uint32_t, std::string> show() const;

 private:
  std::string app_name_;
  NotificationContent content_;
};

// Asks the service to close a notification it showed.
Status close_notification(std::uint32_t id);

// Plugin "notification". The desktop shows what it is sent and reports
// nothing back to pages; permission is always granted, there are no
// channels, no scheduled notifications and no action types. A page's numeric
// "id" is remembered with the service's id so that "cancel" and
// "remove_active" can close what the page showed. Its page script (main
// frame) replaces the page's `Notification` with one that shows through
// "notify".
class NotificationPlugin : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  std::vector<UserScript> page_scripts() const override;
  bool handle_command(const std::string& command, Invoke& invoke) override;

 private:
  std::expected<void, std::string> show_for_page(const std::string& app_name, const nlohmann::json& options);
  void close_for_page(const std::vector<std::int64_t>& page_ids);

  // Page id → service id, the most recent ones only.
  static constexpr std::size_t remembered_ids = 256;
  std::mutex ids_mutex_;
  std::deque<std::pair<std::int64_t, std::uint32_t>> shown_ids_;
};

}  // namespace shell
