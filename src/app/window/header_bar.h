#pragma once
// Under Wayland, decorated windows get a GTK header bar as their title bar,
// which follows the window's title and resizable state.
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace orbitdesk {

// On the GUI thread, before `window` is realized: gives it a header bar when
// its display is Wayland, it is decorated and it has no title bar yet;
// otherwise leaves it as it is.
void add_header_bar(GtkWindow* window);

// "menu:minimize,maximize,close", or without maximize for a fixed-size window.
std::string header_decoration_layout(bool resizable);

}  // namespace orbitdesk
