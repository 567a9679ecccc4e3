#include "app/invoke/notifications.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/notification/notification_id.h"
#include "shell/plugins/notification.h"

namespace orbitdesk {

nlohmann::json notification_outcome_json(const NotificationOutcome& outcome) {
  return {{"nativeClick", outcome.native_click}, {"suppressed", outcome.suppressed}};
}

void send_notification(shell::App& app, const NotificationParams& params,
                       std::function<void(NotificationReply)> reply) {
  if (auto valid = validate_notification_id(params.id); !valid) return reply(std::unexpected(valid.error()));
  shell::NotificationBuilder(app).title(params.title).body(params.body).icon(params.icon).show(
      [reply = std::move(reply)](shell::Status sent) {
        if (!sent) return reply(std::unexpected(fmt::format("Failed to show notification: {}", sent.error())));
        reply(NotificationOutcome{});
      },
      [](std::expected<std::uint32_t, std::string> shown) {
        // The page had its answer long ago; the failure is not lost.
        if (!shown) std::fprintf(stderr, "[Lumo] Failed to show notification: %s\n", shown.error().c_str());
      });
}

std::expected<void, std::string> close_notification(std::string_view id) { return validate_notification_id(id); }

}  // namespace orbitdesk
