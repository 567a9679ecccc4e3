#include "app/invoke/notifications.h"

#include <fmt/format.h>

#include "app/notification/notification_id.h"
#include "shell/plugins/notification.h"

namespace orbitdesk {

nlohmann::json notification_outcome_json(const NotificationOutcome& outcome) {
  return {{"nativeClick", outcome.native_click}, {"suppressed", outcome.suppressed}};
}

std::expected<NotificationOutcome, std::string> send_notification(shell::App& app, const NotificationParams& params) {
  if (auto valid = validate_notification_id(params.id); !valid) return std::unexpected(valid.error());
  auto shown = shell::NotificationBuilder(app).title(params.title).body(params.body).icon(params.icon).show();
  if (!shown) return std::unexpected(fmt::format("Failed to show notification: {}", shown.error()));
  return NotificationOutcome{};
}

std::expected<void, std::string> close_notification(std::string_view id) { return validate_notification_id(id); }

}  // namespace orbitdesk
