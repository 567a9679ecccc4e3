#include "shell/launcher_badge.h"

#include <cstdio>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/application.h"
#include "shell/session_bus.h"

namespace shell {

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

  const std::string app_uri = launcher_entry_app_uri(app.context().identifier);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  // A broadcast that nobody answers: a desktop without a launcher that
  // listens, or without a session bus, shows nothing, which is no error of
  // the caller's.
  emit_session_signal(launcher_entry_object_path(app_uri), launcher_entry_interface, "Update",
                      g_variant_new("(sa{sv})", app_uri.c_str(), &properties), [](const std::string& error) {
                        std::fprintf(stderr, "[shell] The launcher entry update was not sent: %s\n", error.c_str());
                      });
  return {};
}

}  // namespace shell
