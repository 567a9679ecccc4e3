/*
 * Follows the color-scheme setting of the desktop portal and turns it into the application's
 * theme. A detached thread opens its own bus connection, subscribes to the change signal, asks for
 * the current value and then runs a main loop until the connection closes or an error stops it.
 * The first answer and the later signals both pass through read_portal_color_scheme and
 * portal_theme_action. The callbacks share one Watch on the stack of watch_color_scheme, so they
 * may run only while that function does.
 */
#include "lib/color_scheme.h"

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/session_bus.h"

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

using shell::VariantHolder;

// No lock guards these fields: the callbacks are dispatched by the loop of the thread that owns
// the struct.
struct Watch {
  shell::App* app = nullptr;
  GMainLoop* loop = nullptr;
  shell::GObjectHolder<GDBusConnection> connection;  // once connected
  // Both ids are kept so that the handlers, which hold a pointer to this struct, can be removed
  // before it goes away.
  guint subscription = 0;
  gulong closed = 0;
  std::string error;  // the first error that ends the watch
};

// One read of the setting under way; `newer` for ReadOne.
struct Read {
  Watch* watch;
  // True allows one more attempt through Read after a failure; false makes a failure final.
  bool newer;
};

void report_unavailable(const std::string& error) {
  std::fputs(("[Lumo] Desktop color scheme is unavailable: " + error + "\n").c_str(), stderr);
}

// Quitting only makes g_main_loop_run return; the message is printed later by watch_color_scheme.
// A later error does not replace the one already stored.
void end_watch(Watch& watch, std::string error) {
  if (watch.error.empty()) watch.error = std::move(error);
  g_main_loop_quit(watch.loop);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  // g_variant_get requires the format to fit the value, so the shape is checked before unpacking.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    end_watch(*watch, std::string("unexpected SettingChanged arguments of type ") +
                          g_variant_get_type_string(parameters));
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // "&s" lends pointers into `parameters`, while "v" hands over a reference of its own, which
  // `held` releases.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  VariantHolder held(value);
  // The subscription filters on the first argument, the namespace, but not on the key, so signals
  // for other keys of that namespace still arrive here.
  if (std::string_view(name_space) != appearance_namespace || std::string_view(key) != color_scheme_key) return;
  // Passing false matters for 0: arriving as a change, it means an earlier preference was
  // withdrawn, and the theme goes back to the system's.
  apply_portal_color_scheme(*watch->app, read_portal_color_scheme(value), false);
}

// Leaves `error` empty, so a plain disconnection ends the watch without a line on standard error.
void on_connection_closed(GDBusConnection*, gboolean, GError*, gpointer data) {
  g_main_loop_quit(static_cast<Watch*>(data)->loop);
}

// The first value, through ReadOne, or through the older Read where the
// portal lacks it. Asked without waiting, so the signals keep flowing into
// this thread's loop while the portal takes its time.
void read_setting(Watch& watch, const char* method);

// Takes over the Read allocated by read_setting; its fields are copied out first so that it can be
// deleted before the several returns below.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<Read*>(data);
  Watch& watch = *read->watch;
  const bool newer = read->newer;
  delete read;
  GError* error = nullptr;
  VariantHolder reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  if (!reply) {
    std::string text = shell::take_error_text(error);
    // Whatever made ReadOne fail, its text is dropped and Read is tried. That call carries `newer`
    // as false, so a second failure ends the watch instead of looping.
    if (newer) return read_setting(watch, "Read");
    return end_watch(watch, std::move(text));
  }
  GVariant* value = nullptr;
  // The call demanded a "(v)" reply, and another type would have come back as an error, so this
  // format fits.
  g_variant_get(reply.get(), "(v)", &value);
  VariantHolder held(value);
  apply_portal_color_scheme(*watch.app, read_portal_color_scheme(value), true);
}

void read_setting(Watch& watch, const char* method) {
  g_dbus_connection_call(watch.connection.get(), portal_bus_name, portal_object_path, settings_interface, method,
                         g_variant_new("(ss)", appearance_namespace, color_scheme_key), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read,
                         new Read{&watch, std::string_view(method) == "ReadOne"});
}

gpointer color_scheme_thread(gpointer data) {
  watch_color_scheme(*static_cast<shell::App*>(data));
  return nullptr;
}

}  // namespace

// For dark, ReadOne leaves a plain uint32 1 here, while Read leaves a variant around it, which is
// opened once. A value nested more deeply gives nothing.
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
      // A number outside 0 to 2, such as 3, is treated like an unreadable value and leaves the
      // theme alone.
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
  // Everything, the connection included, happens in this thread's own main
  // context, never the GUI's. Only connecting waits (for the bus daemon, on
  // this thread); the portal is asked without waiting.
  GMainContext* context = g_main_context_new();
  // GDBus delivers signals and replies to the context that was the thread's default when they were
  // requested. Without this push they would go to the global context, and the loop below would not
  // see them.
  g_main_context_push_thread_default(context);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  Watch watch{&app, loop, {}, 0, 0, {}};

  // A connection of the watch's own rather than GLib's shared one, which
  // ends the process when the bus goes away; here that only ends the watch.
  if (auto bus = shell::connect_session_bus_privately(); !bus) {
    watch.error = bus.error();
  } else {
    watch.connection = std::move(*bus);
    // Subscribed before the first read, so no change can fall between them.
    watch.subscription = g_dbus_connection_signal_subscribe(
        watch.connection.get(), portal_bus_name, settings_interface, "SettingChanged", portal_object_path,
        appearance_namespace, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, &watch, nullptr);
    watch.closed = g_signal_connect(watch.connection.get(), "closed", G_CALLBACK(on_connection_closed), &watch);
    // Checked after the handler is connected: a connection that closed earlier would send no
    // further signal, and the loop would wait for one without end.
    if (!g_dbus_connection_is_closed(watch.connection.get())) {
      read_setting(watch, "ReadOne");
      g_main_loop_run(loop);
    }
  }
  if (!watch.error.empty()) report_unavailable(watch.error);
  if (watch.connection) {
    // Reached with a connection even when the loop did not run, so the teardown depends on the
    // connection and not on how the watch ended.
    g_signal_handler_disconnect(watch.connection.get(), watch.closed);
    g_dbus_connection_signal_unsubscribe(watch.connection.get(), watch.subscription);
    watch.connection.reset();
  }
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// The thread keeps a bare pointer to `app` and is not joined, so the App must stay alive as long
// as the thread may run.
void start_color_scheme_follower(shell::App& app) {
  GError* error = nullptr;
  // g_thread_try_new reports a failure, where g_thread_new would end the process.
  GThread* thread = g_thread_try_new(COLOR_SCHEME_THREAD_NAME, color_scheme_thread, &app, &error);
  if (!thread) {
    std::fputs(("[Lumo] Failed to start the color scheme listener: " + shell::take_error_text(error) + "\n").c_str(),
               stderr);
    return;
  }
  g_thread_unref(thread);  // detached: it runs until the process ends
}

}  // namespace orbitdesk
