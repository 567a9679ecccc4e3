/*
 * Writes and reads GTK's dark-variant preference on the default GtkSettings object, so both
 * functions work on GTK's state and keep none here.
 */
#include "shell/gtk_theme.h"

#include <string_view>

#include <gtk/gtk.h>

#include "shell/gobject_holder.h"

namespace shell {

namespace {
constexpr const char* prefer_dark_property = "gtk-application-prefer-dark-theme";
}

void set_gtk_theme_preference(std::optional<Theme> theme) {
  GtkSettings* settings = gtk_settings_get_default();
  // Without a default screen there is no settings object, and the request is dropped.
  if (!settings) return;
  if (theme)
    g_object_set(settings, prefer_dark_property, *theme == Theme::Dark ? TRUE : FALSE, nullptr);
  else
    gtk_settings_reset_property(settings, prefer_dark_property);
}

Theme current_gtk_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return Theme::Light;
  gboolean prefer_dark = FALSE;
  char* raw_name = nullptr;
  g_object_get(settings, prefer_dark_property, &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  // g_object_get hands over a copy of the string, which the holder frees on both return paths
  // below.
  GText name(raw_name);
  if (prefer_dark) return Theme::Dark;
  std::string_view text = name ? std::string_view(name.get()) : std::string_view();
  // Adwaita-dark and Adwaita:dark both count as dark.
  if (text.ends_with("-dark") || text.ends_with(":dark") || text.ends_with("-Dark")) return Theme::Dark;
  return Theme::Light;
}

}  // namespace shell
