#pragma once
// The dark or light preference as GTK 3 holds it: one setting per screen,
// which the web engine follows for the pages' prefers-color-scheme.
#include <optional>

#include "shell/types.h"

namespace shell {

// Dark or light asks GTK for that variant; nothing gives the choice back to
// the desktop's own settings. GUI thread only.
void set_gtk_theme_preference(std::optional<Theme> theme);
// The theme GTK shows now: the dark preference, or a theme whose name marks
// it as a dark variant. GUI thread only.
Theme current_gtk_theme();

}  // namespace shell
