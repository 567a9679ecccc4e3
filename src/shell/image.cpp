/*
 * Turns encoded image bytes into packed RGBA through GdkPixbuf, at once or on first request.
 * decode_image feeds a loader, adds an alpha channel where there is none and copies out the rows.
 * LazyImage calls it from get and keeps the outcome, pixels or error, in a state its copies share.
 */
#include "shell/image.h"

#include <cstring>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace shell {

std::expected<Image, std::string> decode_image(std::span<const unsigned char> bytes) {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(),
                                                                      g_object_unref);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error) &&
            gdk_pixbuf_loader_close(loader.get(), &error);
  if (!ok) {
    std::string message = error ? error->message : "cannot decode the image";
    g_clear_error(&error);
    if (!gdk_pixbuf_loader_get_pixbuf(loader.get())) gdk_pixbuf_loader_close(loader.get(), nullptr);
    return std::unexpected(message);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf) return std::unexpected("cannot decode the image");
  // Both branches yield a reference of our own, so the holder's one unref leaves the loader's
  // reference intact.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> rgba(
      gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                       : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0),
      g_object_unref);
  Image image;
  image.width = gdk_pixbuf_get_width(rgba.get());
  image.height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  image.rgba.resize(row * image.height);
  // Rows may be padded: with width 3 and a stride of 16, row 1 is read at byte 16 but written at
  // byte 12.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(image.rgba.data() + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
  return image;
}

LazyImage::LazyImage(std::span<const unsigned char> encoded) : state_(std::make_shared<State>()) {
  state_->encoded = encoded;
}

const std::expected<Image, std::string>& LazyImage::get() const {
  // Concurrent first callers wait here for the one decode; a failure is stored too, and not tried
  // again.
  std::call_once(state_->once, [this] { state_->image = decode_image(state_->encoded); });
  return state_->image;
}

}  // namespace shell
