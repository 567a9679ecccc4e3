#include "shell/plugins/notification.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/plugins/plugin_command.h"
#include "shell/gui_thread.h"
#include "shell/session_bus.h"

namespace shell {

namespace {

constexpr const char* bus_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface_name = "org.freedesktop.Notifications";

// D-Bus strings must be UTF-8; a bad byte becomes U+FFFD instead of failing
// the whole notification.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GText fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return fixed.get();
}

BusMethod service_method(const char* method, const GVariantType* reply_type) {
  return BusMethod{bus_name, object_path, interface_name, method, reply_type};
}

// What a notification shown with a listener wants to hear of.
struct Listener {
  std::function<void()> activated;
  std::function<void()> closed;
};

// The service's reports about the notifications it showed for us, by its
// ids, and what it can do. Subscribed on the connection the notifications
// were sent over; a new connection means a new bus, whose service knows none
// of the old ids. Only the peer that owns the service's name speaks for its
// notifications: a signal of the same name from any other peer on the bus is
// ignored. GUI thread only: the signals arrive in the GUI thread's context,
// in order with the answers to Notify.
class ServiceReports {
 public:
  static ServiceReports& get() {
    // Never destroyed: signals may still arrive while the process ends.
    static auto* reports = new ServiceReports;
    return *reports;
  }

  void watch(GDBusConnection* bus) {
    if (bus_.get() == bus) return;
    forget_all();
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
      g_bus_unwatch_name(server_watch_);
    }
    server_changed("");
    bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    subscriptions_ = {
        g_dbus_connection_signal_subscribe(bus, bus_name, interface_name, "ActionInvoked", object_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_action_invoked, this, nullptr),
        g_dbus_connection_signal_subscribe(bus, bus_name, interface_name, "NotificationClosed", object_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_notification_closed, this, nullptr),
    };
    // Who serves the name now. A service that ends takes its notifications
    // along, and the next one hands out the same ids again.
    server_watch_ = g_bus_watch_name_on_connection(bus, bus_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_server_appeared,
                                                   on_server_vanished, this, nullptr);
  }

  void add(std::uint32_t id, Listener listener) {
    // The service may hand out an id again (a replaced notification).
    if (auto earlier = take(id)) closed(*earlier);
    listeners_.emplace_back(id, std::move(listener));
    if (listeners_.size() > followed) {
      Listener oldest = std::move(listeners_.front().second);
      listeners_.pop_front();
      closed(oldest);
    }
  }

  // Whether the service reports the actions it shows ("actions" among its
  // capabilities), asked once per service; false when it cannot be asked.
  void ask_reports_actions(std::function<void(bool)> answer) {
    if (reports_actions_) return answer(*reports_actions_);
    waiting_.push_back(std::move(answer));
    if (waiting_.size() > 1) return;  // already asked
    call_session_bus(
        service_method("GetCapabilities", G_VARIANT_TYPE("(as)")), {},
        [asked = generation_](Status sent) {
          if (!sent) get().capabilities_known(asked, std::nullopt);
        },
        [asked = generation_](BusReply reply) {
          if (!reply) return get().capabilities_known(asked, std::nullopt);
          GVariantIter* capabilities = nullptr;
          g_variant_get(reply->get(), "(as)", &capabilities);
          bool actions = false;
          const char* capability = nullptr;
          while (g_variant_iter_loop(capabilities, "&s", &capability)) actions = actions || std::string_view(capability) == "actions";
          g_variant_iter_free(capabilities);
          get().capabilities_known(asked, actions);
        });
  }

 private:
  // A service that never reports a close must not make the list grow for
  // ever; the oldest are let go.
  static constexpr std::size_t followed = 256;

  static void closed(Listener& listener) {
    if (listener.closed) listener.closed();
  }

  auto find(std::uint32_t id) {
    return std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& entry) { return entry.first == id; });
  }

  std::optional<Listener> take(std::uint32_t id) {
    auto it = find(id);
    if (it == listeners_.end()) return std::nullopt;
    Listener listener = std::move(it->second);
    listeners_.erase(it);
    return listener;
  }

  void forget_all() {
    auto gone = std::exchange(listeners_, {});
    for (auto& entry : gone) closed(entry.second);
  }

  // What was known of the service is not known of the next one.
  void server_changed(std::string owner) {
    server_ = std::move(owner);
    reports_actions_.reset();
    ++generation_;
  }

  // The answer to one question about the service, kept while the service it
  // was asked of still serves.
  void capabilities_known(std::uint64_t asked, std::optional<bool> reports_actions) {
    if (reports_actions && asked == generation_) reports_actions_ = reports_actions;
    auto waiting = std::exchange(waiting_, {});
    for (auto& answer : waiting) answer(reports_actions.value_or(false));
  }

  // From the service we sent our notifications to.
  bool from_server(const char* sender) const { return !server_.empty() && sender && server_ == sender; }

  static void on_server_appeared(GDBusConnection*, const char*, const char* owner, gpointer self) {
    auto& reports = *static_cast<ServiceReports*>(self);
    if (reports.server_ == owner) return;
    if (!reports.server_.empty()) reports.forget_all();
    reports.server_changed(owner);
  }

  static void on_server_vanished(GDBusConnection*, const char*, gpointer self) {
    auto& reports = *static_cast<ServiceReports*>(self);
    if (reports.server_.empty()) return;
    reports.forget_all();
    reports.server_changed("");
  }

  static void on_action_invoked(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                GVariant* parameters, gpointer self) {
    auto& reports = *static_cast<ServiceReports*>(self);
    if (!reports.from_server(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (std::string_view(action) != "default") return;
    auto it = reports.find(id);
    if (it == reports.listeners_.end() || !it->second.activated) return;
    // A copy: what it does may show another notification.
    auto activated = it->second.activated;
    activated();
  }

  static void on_notification_closed(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                                     GVariant* parameters, gpointer self) {
    auto& reports = *static_cast<ServiceReports*>(self);
    if (!reports.from_server(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (auto listener = reports.take(id)) closed(*listener);
  }

  GObjectHolder<GDBusConnection> bus_;
  std::array<guint, 2> subscriptions_{};
  guint server_watch_ = 0;
  std::string server_;  // the unique name of the service's owner; empty for none
  std::uint64_t generation_ = 0;  // raised whenever the owner changes
  std::optional<bool> reports_actions_;
  std::vector<std::function<void(bool)>> waiting_;
  std::deque<std::pair<std::uint32_t, Listener>> listeners_;
};

std::expected<std::string, std::string> optional_text(const nlohmann::json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(fmt::format("\"{}\" must be a text", key));
  return it->get<std::string>();
}

// The page's own id of a notification, when it gave a whole number.
std::optional<std::int64_t> page_id(const nlohmann::json& options) {
  auto it = options.find("id");
  if (it == options.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// "notifications": ids, or records with an "id".
std::expected<std::vector<std::int64_t>, std::string> page_ids(const nlohmann::json& list) {
  if (!list.is_array()) return std::unexpected(std::string("expected a list of notifications"));
  std::vector<std::int64_t> ids;
  for (const auto& entry : list) {
    if (entry.is_number_integer()) {
      ids.push_back(entry.get<std::int64_t>());
    } else if (auto id = entry.is_object() ? page_id(entry) : std::nullopt) {
      ids.push_back(*id);
    } else {
      return std::unexpected(fmt::format("not a notification id: {}", entry.dump()));
    }
  }
  return ids;
}

// Pages may always show notifications: the desktop decides what the user
// sees.
constexpr bool permission_granted = true;
constexpr const char* permission_state = permission_granted ? "granted" : "denied";

}  // namespace

std::expected<NotificationContent, std::string> notification_content_from_options(const nlohmann::json& options) {
  if (!options.is_object()) return std::unexpected(std::string("the notification options must be an object"));
  auto title = options.find("title");
  if (title == options.end() || !title->is_string())
    return std::unexpected(std::string("\"title\" must be a text"));
  auto body = optional_text(options, "body");
  if (!body) return std::unexpected(body.error());
  auto icon = optional_text(options, "icon");
  if (!icon) return std::unexpected(icon.error());
  return NotificationContent{title->get<std::string>(), std::move(*body), std::move(*icon)};
}

NotificationBuilder::NotificationBuilder(std::string app_name) : app_name_(std::move(app_name)) {}

NotificationBuilder::NotificationBuilder(const App& app) : app_name_(app.context().product_name) {
  content_.desktop_entry = app.context().identifier;
}

NotificationBuilder& NotificationBuilder::title(std::string title) {
  content_.title = std::move(title);
  return *this;
}

NotificationBuilder& NotificationBuilder::body(std::string body) {
  content_.body = std::move(body);
  return *this;
}

NotificationBuilder& NotificationBuilder::icon(std::string icon) {
  content_.icon = std::move(icon);
  return *this;
}

NotificationBuilder& NotificationBuilder::image_path(std::string path) {
  content_.image_path = std::move(path);
  return *this;
}

NotificationBuilder& NotificationBuilder::desktop_entry(std::string entry) {
  content_.desktop_entry = std::move(entry);
  return *this;
}

NotificationBuilder& NotificationBuilder::on_default_action(std::string label, std::function<void()> activated) {
  default_action_label_ = std::move(label);
  activated_ = std::move(activated);
  return *this;
}

NotificationBuilder& NotificationBuilder::on_closed(std::function<void()> closed) {
  closed_ = std::move(closed);
  return *this;
}

void NotificationBuilder::show(std::function<void(Status)> sent,
                              std::function<void(std::expected<ShownNotification, std::string>)> shown) const {
  const bool default_action = static_cast<bool>(activated_);
  auto parameters = [app_name = app_name_, content = content_, label = valid_utf8(default_action_label_),
                     default_action] {
    const char* actions[] = {"default", label.c_str(), nullptr};
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!content.desktop_entry.empty())
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(valid_utf8(content.desktop_entry).c_str()));
    if (!content.image_path.empty())
      g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(valid_utf8(content.image_path).c_str()));
    return g_variant_new("(susss@as@a{sv}i)", valid_utf8(app_name).c_str(), 0u, valid_utf8(content.icon).c_str(),
                         valid_utf8(content.title).c_str(), valid_utf8(content.body).c_str(),
                         g_variant_new_strv(default_action ? actions : nullptr, default_action ? 2 : 0),
                         g_variant_builder_end(&hints),
                         -1);  // the service's own display time
  };
  const bool followed = activated_ || closed_;
  if (followed) {
    // Subscribed before the notification can be shown, so no report is
    // missed; the service is asked what it reports before it is sent this.
    with_session_bus([default_action](BusConnection bus) {
      if (!bus) return;
      ServiceReports::get().watch(*bus);
      if (default_action) ServiceReports::get().ask_reports_actions([](bool) {});
    });
  }
  auto gone = [closed = closed_] {
    if (closed) closed();
  };
  std::function<void(BusReply)> answered;
  if (shown || followed) {
    answered = [shown = std::move(shown), listener = Listener{activated_, closed_}, gone, followed,
                default_action](BusReply reply) {
      if (!reply) {
        gone();
        if (shown) shown(std::unexpected(reply.error()));
        return;
      }
      guint32 id = 0;
      g_variant_get(reply->get(), "(u)", &id);
      if (followed) ServiceReports::get().add(id, listener);
      if (!shown) return;
      if (!default_action) return shown(ShownNotification{id, false});
      ServiceReports::get().ask_reports_actions(
          [shown, id](bool reports_clicks) { shown(ShownNotification{id, reports_clicks}); });
    };
  }
  call_session_bus(service_method("Notify", G_VARIANT_TYPE("(u)")), std::move(parameters),
                   [sent = std::move(sent), gone](Status status) {
                     if (!status) gone();
                     if (sent) sent(std::move(status));
                   },
                   std::move(answered));
}

void close_notification(std::uint32_t id) {
  // One that the user already closed answers an error; nothing to report.
  call_session_bus(service_method("CloseNotification", G_VARIANT_TYPE_UNIT), [id] { return g_variant_new("(u)", id); },
                   {}, {});
}

NotificationPlugin::Shown& NotificationPlugin::remember(std::int64_t page_id) {
  // A later one takes the page id over; one already waiting to be closed
  // keeps its place so that the close still follows the service's answer.
  std::erase_if(shown_ids_, [&](const Shown& entry) { return entry.page_id == page_id && !entry.close_when_shown; });
  shown_ids_.push_back(Shown{page_id, ++last_serial_, std::nullopt, false});
  if (shown_ids_.size() > remembered_ids) shown_ids_.pop_front();
  return shown_ids_.back();
}

void NotificationPlugin::settle(std::uint64_t serial, std::optional<std::uint32_t> service_id) {
  auto it = std::find_if(shown_ids_.begin(), shown_ids_.end(), [&](const Shown& entry) { return entry.serial == serial; });
  if (it == shown_ids_.end()) return;  // replaced by a later one of the same page id
  if (service_id && !it->close_when_shown) {
    it->service_id = service_id;
    return;
  }
  if (service_id) close_notification(*service_id);
  shown_ids_.erase(it);
}

void NotificationPlugin::show_for_page(std::string app_name,
                                       std::shared_ptr<const std::vector<PageNotification>> list, std::size_t index,
                                       Invoke invoke) {
  if (index == list->size()) {
    invoke.resolve(nullptr);
    return;
  }
  const PageNotification& notification = (*list)[index];
  std::optional<std::uint64_t> serial;
  if (notification.page_id) serial = remember(*notification.page_id).serial;
  auto failed = [this, invoke, serial](const std::string& error) {
    if (serial) settle(*serial, std::nullopt);
    invoke.reject(fmt::format("Failed to show notification: {}", error));
  };
  NotificationBuilder builder(app_name);
  builder.title(notification.content.title).body(notification.content.body).icon(notification.content.icon);
  builder.show(
      [failed](Status sent) {
        if (!sent) failed(sent.error());
      },
      [this, failed, serial, app_name = std::move(app_name), list, index,
       invoke](std::expected<ShownNotification, std::string> shown) mutable {
        if (!shown) return failed(shown.error());
        if (serial) settle(*serial, shown->id);
        show_for_page(std::move(app_name), std::move(list), index + 1, std::move(invoke));
      });
}

void NotificationPlugin::close_for_page(const std::vector<std::int64_t>& ids) {
  for (auto id : ids) {
    auto it = std::find_if(shown_ids_.begin(), shown_ids_.end(),
                           [&](const Shown& entry) { return entry.page_id == id && !entry.close_when_shown; });
    if (it == shown_ids_.end()) continue;
    if (!it->service_id) {
      it->close_when_shown = true;  // the service has not answered yet
      continue;
    }
    close_notification(*it->service_id);
    shown_ids_.erase(it);
  }
}

namespace {

// The notifications a page asks for under `key`: its one options object, or
// for a batch a list of them. Every entry is read before anything is shown.
std::expected<std::vector<NotificationPlugin::PageNotification>, std::string> page_notifications_arg(
    const Invoke& invoke, const char* key, bool batch) {
  auto raw = invoke.raw_arg(key);
  if (!raw) return std::unexpected(raw.error());
  const nlohmann::json& given = **raw;
  if (batch && !given.is_array())
    return std::unexpected(invoke.invalid_arg(key, "expected a list of notification options"));
  std::vector<NotificationPlugin::PageNotification> list;
  for (const auto& options : batch ? given : nlohmann::json::array({given})) {
    auto content = notification_content_from_options(options);
    if (!content) return std::unexpected(invoke.invalid_arg(key, content.error()));
    list.push_back(NotificationPlugin::PageNotification{std::move(*content), page_id(options)});
  }
  return list;
}

// The page's ids under "notifications"; none when it is absent or null.
std::expected<std::vector<std::int64_t>, std::string> page_ids_arg(const Invoke& invoke) {
  auto raw = invoke.optional_raw_arg("notifications");
  if (!raw) return std::unexpected(raw.error());
  if (!*raw || (*raw)->is_null()) return std::vector<std::int64_t>{};
  auto ids = page_ids(**raw);
  if (!ids) return std::unexpected(invoke.invalid_arg("notifications", ids.error()));
  return ids;
}

void answer_granted(Invoke& invoke, NotificationPlugin&) { invoke.resolve(permission_granted); }
void answer_permission_state(Invoke& invoke, NotificationPlugin&) { invoke.resolve(permission_state); }
void answer_empty_list(Invoke& invoke, NotificationPlugin&) { invoke.resolve(nlohmann::json::array()); }
void answer_null(Invoke& invoke, NotificationPlugin&) { invoke.resolve(nullptr); }

}  // namespace

void NotificationPlugin::show_command(Invoke& invoke, const char* key, bool batch) {
  auto list = page_notifications_arg(invoke, key, batch);
  if (refused(invoke, list)) return;
  on_gui([this, invoke, list = std::make_shared<const std::vector<PageNotification>>(std::move(*list)),
          app_name = invoke.app().context().product_name]() mutable {
    show_for_page(std::move(app_name), std::move(list), 0, std::move(invoke));
  });
}

void NotificationPlugin::close_command(Invoke& invoke) {
  auto ids = page_ids_arg(invoke);
  if (refused(invoke, ids)) return;
  on_gui([this, invoke, ids = std::move(*ids)] {
    close_for_page(ids);
    invoke.resolve(nullptr);
  });
}

const PluginCommand<NotificationPlugin&> NotificationPlugin::commands_[] = {
    {"notify", [](Invoke& invoke, NotificationPlugin& plugin) { plugin.show_command(invoke, "options", false); }},
    {"show", [](Invoke& invoke, NotificationPlugin& plugin) { plugin.show_command(invoke, "options", false); }},
    {"batch", [](Invoke& invoke, NotificationPlugin& plugin) { plugin.show_command(invoke, "notifications", true); }},
    {"cancel", [](Invoke& invoke, NotificationPlugin& plugin) { plugin.close_command(invoke); }},
    {"remove_active", [](Invoke& invoke, NotificationPlugin& plugin) { plugin.close_command(invoke); }},
    {"is_permission_granted", answer_granted},
    {"request_permission", answer_permission_state},
    {"permission_state", answer_permission_state},
    {"check_permissions", answer_permission_state},
    {"get_active", answer_empty_list},
    {"get_pending", answer_empty_list},
    {"list_channels", answer_empty_list},
    {"register_listener", answer_null},
    {"remove_listener", answer_null},
    {"register_action_types", answer_null},
    {"create_channel", answer_null},
    {"delete_channel", answer_null},
};

bool NotificationPlugin::handle_command(const std::string& command, Invoke& invoke) {
  return run_command(commands_, command, invoke, *this);
}

}  // namespace shell
