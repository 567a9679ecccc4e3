#include "shell/plugins/notification.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/runtime.h"

namespace shell {

namespace {

constexpr const char* bus_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface_name = "org.freedesktop.Notifications";

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// D-Bus strings must be UTF-8; a bad byte becomes U+FFFD instead of failing
// the whole notification.
std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GText fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return fixed.get();
}

// One call to the notification service; its reply, or the error text.
std::expected<GVariantPtr, std::string> call_service(const char* method, GVariant* parameters,
                                                     const GVariantType* reply_type) {
  // Sink a floating value now, so it is released on every path.
  GVariantPtr arguments(g_variant_ref_sink(parameters));
  GError* raw_error = nullptr;
  GObjectHolder<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    GErrorPtr error(raw_error);
    return std::unexpected(fmt::format("no session bus: {}", error->message));
  }
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), bus_name, object_path, interface_name, method,
                                                arguments.get(), reply_type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                &raw_error);
  if (!reply) {
    GErrorPtr error(raw_error);
    return std::unexpected(std::string(error->message));
  }
  return GVariantPtr(reply);
}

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

constexpr const char* notification_script = R"JS((function () {
  'use strict';
  function invoke(command, args) {
    var internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') {
      return Promise.reject(new Error('The native bridge is not available'));
    }
    try {
      return Promise.resolve(internals.invoke(command, args || {}));
    } catch (error) {
      return Promise.reject(error);
    }
  }
  // The plugin's answer, known when the script is made: asking for it at
  // every load would cost each page a round trip to the native side.
  var permission = @PERMISSION@;
  function permissionFrom(answer) {
    // "prompt" and "prompt-with-rationale" mean nobody has decided yet.
    return answer === 'granted' || answer === 'denied' ? answer : 'default';
  }
  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      var sent = Object.assign({}, options, { title: String(title) });
      this.title = sent.title;
      this.body = typeof sent.body === 'string' ? sent.body : '';
      this.icon = typeof sent.icon === 'string' ? sent.icon : '';
      this.tag = typeof sent.tag === 'string' ? sent.tag : '';
      this.data = sent.data === undefined ? null : sent.data;
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      invoke('plugin:notification|notify', { options: sent }).catch(function (error) {
        console.error('Failed to show notification:', error);
      });
    }
    close() {}
    static get permission() {
      return permission;
    }
    static set permission(value) {
      throw new Error('Readonly property');
    }
    static requestPermission(callback) {
      return invoke('plugin:notification|request_permission').then(
        function (answer) {
          permission = permissionFrom(answer);
          if (typeof callback === 'function') callback(permission);
          return permission;
        },
        function () {
          if (typeof callback === 'function') callback(permission);
          return permission;
        });
    }
  }
  window.Notification = Notification;
})();
)JS";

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

NotificationBuilder::NotificationBuilder(const App& app) : app_name_(app.context().product_name) {}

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

std::expected<std::uint32_t, std::string> NotificationBuilder::show() const {
  const std::string app_name = valid_utf8(app_name_);
  const std::string icon = valid_utf8(content_.icon);
  const std::string title = valid_utf8(content_.title);
  const std::string body = valid_utf8(content_.body);
  GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", app_name.c_str(), 0u, icon.c_str(), title.c_str(),
                                       body.c_str(), g_variant_new_strv(nullptr, 0),
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                       -1);  // the service's own display time
  auto reply = call_service("Notify", parameters, G_VARIANT_TYPE("(u)"));
  if (!reply) return std::unexpected(reply.error());
  guint32 id = 0;
  g_variant_get(reply->get(), "(u)", &id);
  return id;
}

Status close_notification(std::uint32_t id) {
  auto reply = call_service("CloseNotification", g_variant_new("(u)", id), G_VARIANT_TYPE_UNIT);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

std::expected<void, std::string> NotificationPlugin::show_for_page(const std::string& app_name,
                                                                   const nlohmann::json& options) {
  auto content = notification_content_from_options(options);
  if (!content) return std::unexpected(content.error());
  auto shown = NotificationBuilder(app_name).title(content->title).body(content->body).icon(content->icon).show();
  if (!shown) return std::unexpected(fmt::format("Failed to show notification: {}", shown.error()));
  if (auto id = page_id(options)) {
    std::lock_guard lock(ids_mutex_);
    std::erase_if(shown_ids_, [&](const auto& entry) { return entry.first == *id; });
    shown_ids_.emplace_back(*id, *shown);
    if (shown_ids_.size() > remembered_ids) shown_ids_.pop_front();
  }
  return {};
}

void NotificationPlugin::close_for_page(const std::vector<std::int64_t>& ids) {
  std::vector<std::uint32_t> service_ids;
  {
    std::lock_guard lock(ids_mutex_);
    for (auto id : ids) {
      auto it = std::find_if(shown_ids_.begin(), shown_ids_.end(), [&](const auto& entry) { return entry.first == id; });
      if (it == shown_ids_.end()) continue;
      service_ids.push_back(it->second);
      shown_ids_.erase(it);
    }
  }
  // One that the user already closed answers an error; nothing to report.
  for (auto id : service_ids) (void)close_notification(id);
}

std::vector<UserScript> NotificationPlugin::page_scripts() const {
  std::string script = notification_script;
  const std::string placeholder = "@PERMISSION@";
  script.replace(script.find(placeholder), placeholder.size(), permission_granted ? "'granted'" : "'denied'");
  return {UserScript{std::move(script), false}};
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
    runtime().spawn_blocking([this, invoke, list = std::move(list), app_name = invoke.app().context().product_name] {
      for (const auto& options : list) {
        if (auto shown = show_for_page(app_name, options); !shown) {
          invoke.reject(shown.error());
          return;
        }
      }
      invoke.resolve(nullptr);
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
    runtime().spawn_blocking([this, invoke, ids = std::move(ids)] {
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
