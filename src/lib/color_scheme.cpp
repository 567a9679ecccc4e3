#include "lib/color_scheme.h"

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

namespace {

constexpr const char* portal_bus_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_object_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";

constexpr std::uint32_t prefers_none = 0;
constexpr std::uint32_t prefers_dark = 1;
constexpr std::uint32_t prefers_light = 2;

struct VariantUnref {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;

struct Watch {
  shell::App* app = nullptr;
  GMainLoop* loop = nullptr;
  std::string error;  // the first error that ends the watch
};

void report_unavailable(const std::string& error) {
  std::fputs(("[Lumo] Desktop color scheme is unavailable: " + error + "\n").c_str(), stderr);
}

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    watch->error = std::string("unexpected SettingChanged arguments of type ") +
                   g_variant_get_type_string(parameters);
    g_main_loop_quit(watch->loop);
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  VariantHolder held(value);
  if (std::string_view(name_space) != appearance_namespace || std::string_view(key) != color_scheme_key) return;
  apply_portal_color_scheme(*watch->app, read_portal_color_scheme(value), false);
}

void on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  g_main_loop_quit(static_cast<Watch*>(data)->loop);
}

// The setting through ReadOne, or through the older Read where the portal
// lacks it; the value as the reply carries it.
std::expected<VariantHolder, std::string> read_setting(GDBusConnection* connection) {
  for (const char* method : {"ReadOne", "Read"}) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, portal_bus_name, portal_object_path,
                                                  settings_interface, method,
                                                  g_variant_new("(ss)", appearance_namespace, color_scheme_key),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) {
      VariantHolder held(reply);
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      return VariantHolder(value);
    }
    std::string text = take_error(error);
    if (std::string_view(method) == "Read") return std::unexpected(text);
  }
  return std::unexpected(std::string("no read method"));  // not reached
}

gpointer color_scheme_thread(gpointer data) {
  watch_color_scheme(*static_cast<shell::App*>(data));
  return nullptr;
}

}  // namespace

std::optional<std::uint32_t> read_portal_color_scheme(GVariant* value) {
  if (!value) return std::nullopt;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    VariantHolder inner(g_variant_get_variant(value));
    if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(inner.get());
  }
  return std::nullopt;
}

PortalThemeAction portal_theme_action(std::optional<std::uint32_t> value, bool first_read) {
  if (!value) return PortalThemeAction::Keep;
  switch (*value) {
    case prefers_dark:
      return PortalThemeAction::Dark;
    case prefers_light:
      return PortalThemeAction::Light;
    case prefers_none:
      return first_read ? PortalThemeAction::Keep : PortalThemeAction::FollowSystem;
    default:
      return PortalThemeAction::Keep;
  }
}

void apply_portal_color_scheme(shell::App& app, std::optional<std::uint32_t> value, bool first_read) {
  switch (portal_theme_action(value, first_read)) {
    case PortalThemeAction::Keep:
      return;
    case PortalThemeAction::Dark:
      (void)app.set_theme(shell::Theme::Dark);
      return;
    case PortalThemeAction::Light:
      (void)app.set_theme(shell::Theme::Light);
      return;
    case PortalThemeAction::FollowSystem:
      (void)app.set_theme(std::nullopt);
      return;
  }
}

void watch_color_scheme(shell::App& app) {
  // Signals are delivered to this thread's own main context, never the GUI's.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  Watch watch{&app, loop, {}};

  GError* error = nullptr;
  auto connection = shell::adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!connection) {
    report_unavailable(take_error(error));
  } else {
    // Subscribed before the first read, so no change can fall between them.
    guint subscription = g_dbus_connection_signal_subscribe(
        connection.get(), portal_bus_name, settings_interface, "SettingChanged", portal_object_path,
        appearance_namespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, &watch, nullptr);
    gulong closed = g_signal_connect(connection.get(), "closed", G_CALLBACK(on_connection_closed), &watch);
    auto first = read_setting(connection.get());
    if (!first) {
      report_unavailable(first.error());
    } else {
      apply_portal_color_scheme(app, read_portal_color_scheme(first->get()), true);
      if (!g_dbus_connection_is_closed(connection.get())) g_main_loop_run(loop);
      if (!watch.error.empty()) report_unavailable(watch.error);
    }
    g_signal_handler_disconnect(connection.get(), closed);
    g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
  }
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

void start_color_scheme_follower(shell::App& app) {
  GError* error = nullptr;
  GThread* thread = g_thread_try_new(COLOR_SCHEME_THREAD_NAME, color_scheme_thread, &app, &error);
  if (!thread) {
    std::fputs(("[Lumo] Failed to start the color scheme listener: " + take_error(error) + "\n").c_str(), stderr);
    return;
  }
  g_thread_unref(thread);  // detached: it runs until the process ends
}

}  // namespace orbitdesk
