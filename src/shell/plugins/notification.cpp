#include "shell/plugins/notification.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/gui_thread.h"
#include "shell/page_script.h"
#include "shell/scripts/scripts.h"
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
// ids. Subscribed on the connection the notifications were sent over; a new
// connection means a new bus, whose service knows none of the old ids. GUI
// thread only: the signals arrive in the GUI thread's context, in order with
// the answers to Notify.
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
    }
    bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
    subscriptions_ = {
        g_dbus_connection_signal_subscribe(bus, nullptr, interface_name, "ActionInvoked", object_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_action_invoked, this, nullptr),
        g_dbus_connection_signal_subscribe(bus, nullptr, interface_name, "NotificationClosed", object_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_notification_closed, this, nullptr),
        // A service that ends takes its notifications along, and the next
        // one hands out the same ids again.
        g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                           "/org/freedesktop/DBus", bus_name, G_DBUS_SIGNAL_FLAGS_NONE,
                                           on_owner_changed, this, nullptr),
    };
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

  static void on_action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                                GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (std::string_view(action) != "default") return;
    auto& reports = *static_cast<ServiceReports*>(self);
    auto it = reports.find(id);
    if (it == reports.listeners_.end() || !it->second.activated) return;
    // A copy: what it does may show another notification.
    auto activated = it->second.activated;
    activated();
  }

  static void on_notification_closed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                     GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (auto listener = static_cast<ServiceReports*>(self)->take(id)) closed(*listener);
  }

  static void on_owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (std::string_view(name) == bus_name && *old_owner) static_cast<ServiceReports*>(self)->forget_all();
  }

  GObjectHolder<GDBusConnection> bus_;
  std::array<guint, 3> subscriptions_{};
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

NotificationBuilder& NotificationBuilder::on_default_action(std::function<void()> activated) {
  activated_ = std::move(activated);
  return *this;
}

NotificationBuilder& NotificationBuilder::on_closed(std::function<void()> closed) {
  closed_ = std::move(closed);
  return *this;
}

void NotificationBuilder::show(std::function<void(Status)> sent,
                              std::function<void(std::expected<std::uint32_t, std::string>)> shown) const {
  const bool default_action = static_cast<bool>(activated_);
  auto parameters = [app_name = app_name_, content = content_, default_action] {
    const char* actions[] = {"default", "", nullptr};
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
    // Subscribed before the notification can be shown, so no report is missed.
    with_session_bus([](BusConnection bus) {
      if (bus) ServiceReports::get().watch(*bus);
    });
  }
  auto gone = [closed = closed_] {
    if (closed) closed();
  };
  std::function<void(BusReply)> answered;
  if (shown || followed) {
    answered = [shown = std::move(shown), listener = Listener{activated_, closed_}, gone, followed](BusReply reply) {
      if (!reply) {
        gone();
        if (shown) shown(std::unexpected(reply.error()));
        return;
      }
      guint32 id = 0;
      g_variant_get(reply->get(), "(u)", &id);
      if (followed) ServiceReports::get().add(id, listener);
      if (shown) shown(id);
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

void NotificationPlugin::show_for_page(std::string app_name, std::shared_ptr<const nlohmann::json> list,
                                       std::size_t index, Invoke invoke) {
  if (index == list->size()) {
    invoke.resolve(nullptr);
    return;
  }
  const nlohmann::json& options = (*list)[index];
  auto content = notification_content_from_options(options);
  if (!content) std::abort();  // every entry was checked before the first was shown
  std::optional<std::uint64_t> serial;
  if (auto id = page_id(options)) serial = remember(*id).serial;
  auto failed = [this, invoke, serial](const std::string& error) {
    if (serial) settle(*serial, std::nullopt);
    invoke.reject(fmt::format("Failed to show notification: {}", error));
  };
  NotificationBuilder builder(app_name);
  builder.title(content->title).body(content->body).icon(content->icon);
  builder.show(
      [failed](Status sent) {
        if (!sent) failed(sent.error());
      },
      [this, failed, serial, app_name = std::move(app_name), list, index,
       invoke](std::expected<std::uint32_t, std::string> shown) mutable {
        if (!shown) return failed(shown.error());
        if (serial) settle(*serial, *shown);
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

std::vector<UserScript> NotificationPlugin::page_scripts() const {
  const char* permission = permission_granted ? "granted" : "denied";
  return {UserScript{installed_text(scripts::notification, {{"initialPermission", permission}}), false}};
}

bool NotificationPlugin::handle_command(const std::string& command, Invoke& invoke) {
  auto reject_arg = [&](const std::string& key, const std::string& message) {
    invoke.reject(invoke.invalid_arg(key, message));
  };

  if (command == "notify" || command == "show" || command == "batch") {
    const bool batch = command == "batch";
    const char* key = batch ? "notifications" : "options";
    auto raw = invoke.raw_arg(key);
    if (!raw) {
      invoke.reject(raw.error());
      return true;
    }
    nlohmann::json list = batch ? **raw : nlohmann::json::array({**raw});
    if (!list.is_array()) {
      reject_arg(key, "expected a list of notification options");
      return true;
    }
    // Check every entry before anything is shown.
    for (const auto& options : list) {
      if (auto content = notification_content_from_options(options); !content) {
        reject_arg(key, content.error());
        return true;
      }
    }
    on_gui([this, invoke, list = std::make_shared<const nlohmann::json>(std::move(list)),
            app_name = invoke.app().context().product_name]() mutable {
      show_for_page(std::move(app_name), std::move(list), 0, std::move(invoke));
    });
    return true;
  }

  if (command == "cancel" || command == "remove_active") {
    auto raw = invoke.optional_raw_arg("notifications");
    if (!raw) {
      invoke.reject(raw.error());
      return true;
    }
    std::vector<std::int64_t> ids;
    if (*raw && !(*raw)->is_null()) {
      auto read = page_ids(**raw);
      if (!read) {
        reject_arg("notifications", read.error());
        return true;
      }
      ids = std::move(*read);
    }
    on_gui([this, invoke, ids = std::move(ids)] {
      close_for_page(ids);
      invoke.resolve(nullptr);
    });
    return true;
  }

  if (command == "is_permission_granted") {
    invoke.resolve(permission_granted);
  } else if (command == "request_permission" || command == "permission_state" || command == "check_permissions") {
    invoke.resolve("granted");
  } else if (command == "get_active" || command == "get_pending" || command == "list_channels") {
    invoke.resolve(nlohmann::json::array());
  } else if (command == "register_listener" || command == "remove_listener" ||
             command == "register_action_types" || command == "create_channel" || command == "delete_channel") {
    invoke.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

}  // namespace shell
