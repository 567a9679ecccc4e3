#include "shell/default_window_icon.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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
  // X11 carries a window's icons in one property of limited size: GDK stops
  // at the first image that no longer fits, and a 512x512 one never does. So
  // the desktop gets the usual sizes, smallest first, the image itself only
  // where it is small enough already.
  std::vector<GObjectHolder<GdkPixbuf>> sizes;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const int longest = std::max(image->width, image->height);
    if (size >= longest) break;
    sizes.push_back(adopt_ref(gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, image->width * size / longest),
                                                      std::max(1, image->height * size / longest),
                                                      GDK_INTERP_BILINEAR)));
  }
  if (image->width <= 256 && image->height <= 256) sizes.push_back(std::move(pixbuf));
  GList* list = nullptr;
  for (auto& each : sizes)
    if (each) list = g_list_append(list, each.get());
  gtk_window_set_default_icon_list(list);
  GtkWindow* window = GTK_WINDOW(widget);
  if (!gtk_window_get_icon(window)) gtk_window_set_icon_list(window, list);
  g_list_free(list);
}

}  // namespace

void give_default_icon_when_realized(GtkWindow* window, const std::optional<LazyImage>& icon) {
  if (!icon || default_icon_set) return;
  g_signal_connect_data(window, "realize", G_CALLBACK(on_realize), new LazyImage(*icon),
                        [](gpointer data, GClosure*) { delete static_cast<LazyImage*>(data); }, GConnectFlags{});
}

}  // namespace shell
