/*
 * Takes a page's notification to the notification service and brings one answer back.
 * send_notification checks the id, starts the time limit and builds the notification; an icon that
 * has to be loaded puts off show() until the loader's result is back on the GUI thread. The time
 * limit, the icon step and the service's callbacks share one Sending: whichever answers first uses
 * up the reply, and the rest find it gone.
 */
#include "app/invoke/notifications.h"

#include <cstdio>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "app/invoke/notification_icon.h"
#include "app/invoke/notification_id.h"
#include "app/window/new_window.h"
#include "shell/app.h"
#include "shell/gui_thread.h"
#include "shell/page_script.h"
#include "shell/plugins/notification.h"
#include "shell/runtime.h"
#include "shell/window.h"
#include "util/ui_language.h"

namespace orbitdesk {

namespace {

// One send_notification call until the page has its answer. GUI thread only.
class Sending {
 public:
  explicit Sending(std::function<void(NotificationReply)> reply) : reply_(std::move(reply)) {}

  // An empty function stands for "answered", so the reply given to the constructor must be a
  // callable one.
  bool answered() const { return !reply_; }

  // The first answer is the page's; later ones are dropped.
  void answer(NotificationReply outcome) {
    if (!reply_) return;
    // The member is emptied before the call, so a reply that leads back into answer() finds
    // nothing to run a second time.
    auto reply = std::exchange(reply_, {});
    reply(std::move(outcome));
  }

  void fail(const std::string& error) { answer(std::unexpected(fmt::format("Failed to show notification: {}", error))); }

 private:
  std::function<void(NotificationReply)> reply_;
};

// What the server reports as the user's click on the notification `id`: the
// page that raised it hears "click" on that notification (its document
// knows the id; one it has left does not), then the window comes forward.
// A window that was closed since is no longer there to be told.
void clicked(const std::weak_ptr<shell::Window>& raised, const std::string& id) {
  // The notification may outlast its window, hence the weak pointer; locking it keeps the window
  // alive through both steps below.
  auto window = raised.lock();
  if (!window) return;
  if (auto told = window->eval(shell::page_call("window.__lumoNotificationClick", {id})); !told)
    std::fprintf(stderr, "[Lumo] Failed to tell the page of a notification click: %s\n", told.error().c_str());
  bring_window_forward(*window);
}

void show(const shell::NotificationBuilder& builder, std::shared_ptr<Sending> sending) {
  // A successful send answers nothing yet: the page goes on waiting for the second callback or the
  // time limit.
  builder.show(
      [sending](shell::Status sent) {
        if (!sent) sending->fail(sent.error());
      },
      [sending](std::expected<shell::ShownNotification, std::string> shown) {
        if (!shown) return sending->fail(shown.error());
        sending->answer(NotificationOutcome{.native_click = shown->reports_clicks});
      });
}

}  // namespace

std::string default_action_label(UiLanguage language) {
  switch (language) {
    case UiLanguage::SimplifiedChinese:
      return "打开";
    case UiLanguage::TraditionalChinese:
      return "開啟";
    case UiLanguage::English:
      break;
  }
  // English arrives here through its break, as would a value outside the enumeration.
  return "Open";
}

nlohmann::json notification_outcome_json(const NotificationOutcome& outcome) {
  return {{"nativeClick", outcome.native_click}, {"suppressed", outcome.suppressed}};
}

void send_notification(shell::App& app, std::shared_ptr<shell::Window> window, const NotificationParams& params,
                       std::function<void(NotificationReply)> reply) {
  if (auto valid = validate_notification_id(params.id); !valid) return reply(std::unexpected(valid.error()));
  auto sending = std::make_shared<Sending>(std::move(reply));
  // The clock starts before the icon is loaded, so loading uses up part of the same 25 s. The
  // timer is not cancelled after an answer; its fail() then does nothing. It goes through on_gui
  // because Sending has no lock.
  shell::runtime().spawn_after(notification_answer_limit, [sending] {
    shell::on_gui([sending] {
      sending->fail(fmt::format("the notification service did not answer within {} s",
                                notification_answer_limit.count()));
    });
  });

  shell::NotificationBuilder builder(app);
  builder.title(params.title)
      .body(params.body)
      .on_default_action(default_action_label(detect_chinese_locale()),
                         [raised = std::weak_ptr(window), id = params.id] { clicked(raised, id); });
  auto icon = icon_to_load(params.icon);
  if (!icon) {
    builder.icon(params.icon);
    return show(builder, std::move(sending));
  }
  // `window` is moved away here, so the click handler had to take its weak pointer before this.
  load_notification_icon(std::move(window), app.context().identifier, std::move(*icon),
                         [builder = std::move(builder), sending](std::expected<std::string, std::string> loaded) mutable {
                           shell::on_gui([builder = std::move(builder), sending, loaded = std::move(loaded)]() mutable {
                             if (!loaded) {
                               std::fprintf(stderr, "[Lumo] Failed to load notification icon %s\n",
                                            loaded.error().c_str());
                             } else {
                               builder.image_path(*loaded).on_closed(
                                   [file = *loaded] { remove_notification_icon(file); });
                             }
                             // The time limit may have answered while the icon was loading. The
                             // builder is then dropped unshown, so its on_closed handler cannot be
                             // relied on to remove the file, and that is done by hand below.
                             if (!sending->answered()) return show(builder, std::move(sending));
                             // The page gave up on it: nothing is shown.
                             if (loaded) remove_notification_icon(*loaded);
                           });
                         });
}

std::expected<void, std::string> close_notification(std::string_view id) { return validate_notification_id(id); }

}  // namespace orbitdesk
