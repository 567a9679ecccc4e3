#pragma once
// Repair of a dark GTK theme name that is not installed: "Name-dark" becomes
// the installed "Name" with GTK's own dark preference.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitdesk {

// A data folder's theme folder: `data_dir`/themes.
std::filesystem::path theme_dir_step(const std::filesystem::path& data_dir);

// Where GTK 3 looks for themes, in its order: the user data folder's themes,
// ~/.themes, each system data folder's themes, and /usr/share/themes last.
// Read from XDG_DATA_HOME, HOME and XDG_DATA_DIRS at each call, with GLib's
// defaults, rather than from GLib's own getters: those cache their first
// answer for the life of the process.
std::vector<std::filesystem::path> gtk_theme_folders();

// True when GTK 3 can load a theme of that name: a built-in theme resource, or
// a theme folder holding a "gtk-3.*" folder with a regular file gtk.css.
bool gtk_theme_exists(std::string_view name);
bool gtk_theme_exists(std::string_view name, const std::vector<std::filesystem::path>& folders);

// The installed base theme to switch to for `name`, or nothing when `name` is
// installed, does not end in "-dark" or "-Dark", or its base is not installed.
std::optional<std::string> dark_theme_base(std::string_view name,
                                           const std::vector<std::filesystem::path>& folders);

// Applies the repair to the default GTK settings of this process (never to
// disk). Silent; does nothing without a display. GUI thread only.
void fix_gtk_theme();

}  // namespace orbitdesk
