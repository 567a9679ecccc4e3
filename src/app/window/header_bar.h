#pragma once
// Under Wayland, decorated windows get a GTK header bar as their title bar,
// which follows the window's title and resizable state.
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace shell {
class Window;
}

namespace orbitdesk {

// Adds the header bar when the window qualifies; prints its one failure and
// never fails the caller. Runs its GTK work on the GUI thread.
void install_header_bar(shell::Window& window);

// The GTK side of install_header_bar, on the GUI thread: gives `window` a
// header bar when its display is Wayland, it is decorated and it has no
// title bar yet; otherwise leaves it as it is.
void add_header_bar(GtkWindow* window);

// "menu:minimize,maximize,close", or without maximize for a fixed-size window.
std::string header_decoration_layout(bool resizable);

}  // namespace orbitdesk
