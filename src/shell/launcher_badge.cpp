#include "shell/launcher_badge.h"

#include <memory>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/application.h"
#include "shell/gobject_holder.h"

namespace shell {

namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace

std::string launcher_entry_app_uri(const std::string& identifier) {
  return fmt::format("application://{}.desktop", identifier);
}

std::string launcher_entry_object_path(const std::string& app_uri) {
  // Launchers match the signal by the app URI it carries; the path only has
  // to be a valid object path of our own, stable for the entry.
  return fmt::format("/com/canonical/unity/launcherentry/{}", g_str_hash(app_uri.c_str()));
}

Status set_badge_count(App& app, std::optional<std::int64_t> count) {
  if (auto* own = dynamic_cast<Application*>(&app); own && own->loop_ended())
    return std::unexpected(std::string("the event loop has ended"));

  GError* raw_error = nullptr;
  auto bus = adopt_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  if (!bus) {
    GErrorPtr error(raw_error);
    return std::unexpected(fmt::format("no session bus: {}", error->message));
  }

  const std::string app_uri = launcher_entry_app_uri(app.context().identifier);
  const std::string path = launcher_entry_object_path(app_uri);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  // The parameters are floating: the call takes them on success and failure.
  if (!g_dbus_connection_emit_signal(bus.get(), nullptr, path.c_str(), launcher_entry_interface, "Update",
                                     g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected(fmt::format("cannot send the launcher entry update: {}", error->message));
  }
  // Sent now, not whenever the connection's worker gets to it, so that an
  // exit right after still tells the launcher.
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  return {};
}

}  // namespace shell
