#include "shell/default_window_icon.h"

#include <cstdio>

#include <gtk/gtk.h>

#include "shell/gobject_holder.h"

namespace shell {

namespace {

bool default_icon_set = false;  // GUI thread only

// Made the default of every window (dialogs too) on first use. GTK takes
// the default into a window as it is realized: the window being realized now
// has missed it and gets the icon as its own.
void on_realize(GtkWidget* widget, gpointer data) {
  if (default_icon_set) return;
  default_icon_set = true;
  const auto& image = static_cast<LazyImage*>(data)->get();
  if (!image) {
    std::fprintf(stderr, "the default window icon cannot be decoded: %s\n", image.error().c_str());
    return;
  }
  if (image->width <= 0 || image->height <= 0 ||
      image->rgba.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
    return;
  GBytes* pixels = g_bytes_new(image->rgba.data(), image->rgba.size());
  auto pixbuf = adopt_ref(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, image->width,
                                                    image->height, image->width * 4));
  g_bytes_unref(pixels);
  gtk_window_set_default_icon(pixbuf.get());
  GtkWindow* window = GTK_WINDOW(widget);
  if (!gtk_window_get_icon(window)) gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

void give_default_icon_when_realized(GtkWindow* window, const std::optional<LazyImage>& icon) {
  if (!icon || default_icon_set) return;
  g_signal_connect_data(window, "realize", G_CALLBACK(on_realize), new LazyImage(*icon),
                        [](gpointer data, GClosure*) { delete static_cast<LazyImage*>(data); }, GConnectFlags{});
}

}  // namespace shell
