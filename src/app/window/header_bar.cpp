#include "app/window/header_bar.h"

#include <cstring>

#include <gtk/gtk.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

namespace {

// A heap cell with a weak reference to the header bar, owned by one signal
// connection and freed with it.
GWeakRef* new_weak_header_bar(GtkWidget* header_bar) {
  auto* cell = g_new0(GWeakRef, 1);
  g_weak_ref_init(cell, header_bar);
  return cell;
}

void free_weak_header_bar(gpointer cell, GClosure*) {
  g_weak_ref_clear(static_cast<GWeakRef*>(cell));
  g_free(cell);
}

// The header bar when it still exists, with a reference of our own.
shell::GObjectHolder<GtkHeaderBar> upgrade(gpointer cell) {
  return shell::adopt_ref(static_cast<GtkHeaderBar*>(g_weak_ref_get(static_cast<GWeakRef*>(cell))));
}

void set_header_decoration_layout(GtkHeaderBar* header_bar, const std::string& layout) {
  gtk_header_bar_set_decoration_layout(header_bar, layout.c_str());
}

void on_window_title_changed(GtkWindow* window, GParamSpec*, gpointer weak_header_bar) {
  auto header_bar = upgrade(weak_header_bar);
  if (!header_bar) return;
  // GTK copies a title bar's title back into its window and notifies "title"
  // each time, even for the same text; copying only a different title ends
  // that round trip instead of recursing without end.
  const char* title = gtk_window_get_title(window);
  if (g_strcmp0(gtk_header_bar_get_title(header_bar.get()), title) != 0) gtk_header_bar_set_title(header_bar.get(), title);
}

void on_window_resizable_changed(GtkWindow* window, GParamSpec*, gpointer weak_header_bar) {
  if (auto header_bar = upgrade(weak_header_bar))
    set_header_decoration_layout(header_bar.get(), header_decoration_layout(gtk_window_get_resizable(window)));
}

void connect_header_title_sync(GtkWindow* window, GWeakRef* weak_header_bar) {
  g_signal_connect_data(window, "notify::title", G_CALLBACK(on_window_title_changed), weak_header_bar,
                        free_weak_header_bar, GConnectFlags(0));
}

void connect_header_layout_sync(GtkWindow* window, GWeakRef* weak_header_bar) {
  g_signal_connect_data(window, "notify::resizable", G_CALLBACK(on_window_resizable_changed), weak_header_bar,
                        free_weak_header_bar, GConnectFlags(0));
}

}  // namespace

void add_header_bar(GtkWindow* window) {
  // Under X11 the window manager draws the title bar; only Wayland
  // compositors leave it to the client.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!display || std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") != 0) return;
  if (!gtk_window_get_decorated(window)) return;
  if (gtk_window_get_titlebar(window) != nullptr) return;

  const std::string layout = header_decoration_layout(gtk_window_get_resizable(window));
  GtkWidget* header_bar = GTK_WIDGET(g_object_new(gtk_header_bar_get_type(), "show-close-button", TRUE,
                                                  "decoration-layout", layout.c_str(), nullptr));
  // Our construction reference; the window takes its own below.
  auto construction = shell::retain_ref(header_bar);
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_bar), gtk_window_get_title(window));
  gtk_widget_show(header_bar);
  gtk_window_set_titlebar(window, header_bar);
  connect_header_title_sync(window, new_weak_header_bar(header_bar));
  connect_header_layout_sync(window, new_weak_header_bar(header_bar));
}

std::string header_decoration_layout(bool resizable) {
  return resizable ? "menu:minimize,maximize,close" : "menu:minimize,close";
}

}  // namespace orbitdesk
