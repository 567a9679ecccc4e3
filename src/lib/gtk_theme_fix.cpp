/*
 * Swaps a dark theme name that GTK cannot load for its installed base theme plus the dark
 * preference. fix_gtk_theme reads the name from the GTK settings, and dark_theme_base looks for
 * the name and then its base among GTK's built-in resources and the theme folders. The settings
 * are written only when a base comes back.
 */
#include "lib/gtk_theme_fix.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

namespace fs = std::filesystem;

namespace {

// A variable that is set and not empty, as GLib reads the XDG variables.
std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

fs::path home_folder() {
  if (auto home = non_empty_env("HOME")) return *home;
  return g_get_home_dir();
}

// A missing resource is reported through `error`; here that is an ordinary "no", so the error is
// just freed.
bool builtin_theme(std::string_view name) {
  const std::string path = "/org/gtk/libgtk/theme/" + std::string(name) + "/gtk.css";
  GError* error = nullptr;
  const gboolean found = g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr,
                                              nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return found;
}

bool theme_in_folder(const fs::path& theme_folder) {
  std::error_code ec;
  // The error_code form makes a missing or unreadable folder mean "no theme here" instead of
  // throwing.
  fs::directory_iterator entries(theme_folder, ec);
  if (ec) return false;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return false;
    // Only the "gtk-3." prefix matters, and it is plain ASCII, so the raw
    // bytes of the name decide it exactly as a lossy UTF-8 reading would.
    if (!it->path().filename().native().starts_with("gtk-3.")) continue;
    std::error_code status_ec;
    if (fs::is_regular_file(it->path() / "gtk.css", status_ec)) return true;
  }
  return false;
}

// "Foo-dark" gives "Foo", as a view into `name`. The bare ending "-dark" gives an empty view,
// which the caller has to refuse.
std::optional<std::string_view> without_dark_ending(std::string_view name) {
  for (std::string_view ending : {"-dark", "-Dark"}) {
    if (name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  }
  return std::nullopt;
}

}  // namespace

fs::path theme_dir_step(const fs::path& data_dir) { return data_dir / "themes"; }

std::vector<fs::path> gtk_theme_folders() {
  std::vector<fs::path> folders;
  const fs::path home = home_folder();
  const fs::path user_data = non_empty_env("XDG_DATA_HOME").value_or((home / ".local/share").string());
  folders.push_back(theme_dir_step(user_data));
  folders.push_back(home / ".themes");

  const std::string system_dirs = non_empty_env("XDG_DATA_DIRS").value_or("/usr/local/share/:/usr/share/");
  std::size_t start = 0;
  // For "/a::/b" this adds /a/themes, skips the empty middle entry and adds /b/themes. The last
  // entry moves `start` past the size, which ends the loop.
  while (start <= system_dirs.size()) {
    std::size_t end = system_dirs.find(':', start);
    if (end == std::string::npos) end = system_dirs.size();
    // An empty entry would name a folder relative to wherever we were started.
    if (end > start) folders.push_back(theme_dir_step(system_dirs.substr(start, end - start)));
    start = end + 1;
  }
  folders.emplace_back("/usr/share/themes");
  return folders;
}

bool gtk_theme_exists(std::string_view name, const std::vector<fs::path>& folders) {
  if (builtin_theme(name)) return true;
  for (const auto& folder : folders) {
    if (theme_in_folder(folder / name)) return true;
  }
  return false;
}

bool gtk_theme_exists(std::string_view name) { return gtk_theme_exists(name, gtk_theme_folders()); }

std::optional<std::string> dark_theme_base(std::string_view name, const std::vector<fs::path>& folders) {
  // An installed dark theme is left alone, so "Foo-dark" becomes "Foo" only if "Foo-dark" is
  // absent and "Foo" is present.
  if (gtk_theme_exists(name, folders)) return std::nullopt;
  const auto base = without_dark_ending(name);
  // An empty base joined to a folder would test the themes folder itself instead of a theme in it.
  if (!base || base->empty()) return std::nullopt;
  if (!gtk_theme_exists(*base, folders)) return std::nullopt;
  return std::string(*base);
}

void fix_gtk_theme() {
  GtkSettings* settings = gtk_settings_get_default();  // owned by GTK
  if (settings == nullptr) return;

  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-theme-name", &raw_name, nullptr);
  // g_object_get returns a copy of the string that the caller must free; the holder does so on
  // each return.
  const shell::GText name_text(raw_name);
  if (!name_text) return;
  const std::string name(name_text.get());

  if (const auto base = dark_theme_base(name, gtk_theme_folders())) {
    // Both properties change together: the base name without the dark preference would give the
    // theme's light look.
    g_object_set(settings, "gtk-theme-name", base->c_str(), "gtk-application-prefer-dark-theme", TRUE,
                 nullptr);
  }
}

}  // namespace orbitdesk
