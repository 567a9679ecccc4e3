#include "app/invoke/notification_icon_image.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "app/invoke/notification_icon.h"

namespace orbitdesk {

namespace {

// Decoders make room for the whole image before it is scaled down, so an
// image announcing more pixels than an icon may have is not read on: a size
// of 0 x 0 stops the decoder.
void fit_icon(GdkPixbufLoader* loader, int width, int height, gpointer announced) {
  *static_cast<IconSize*>(announced) = IconSize{width, height};
  if (static_cast<long long>(width) * height > notification_icon_max_pixels) {
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const IconSize fitted = fitted_icon_size(width, height);
  if (fitted != IconSize{width, height}) gdk_pixbuf_loader_set_size(loader, fitted.width, fitted.height);
}

}  // namespace

IconSize fitted_icon_size(int width, int height) {
  const int side = notification_icon_max_side;
  if (width <= side && height <= side) return {width, height};
  const double scale = std::min(static_cast<double>(side) / width, static_cast<double>(side) / height);
  return {std::max(1, static_cast<int>(width * scale + 0.5)), std::max(1, static_cast<int>(height * scale + 0.5))};
}

std::string icon_too_large() { return fmt::format("larger than {} bytes", notification_icon_max_bytes); }

std::optional<IconAddress> icon_to_load(std::string_view icon) {
  auto url = shell::Url::parse(icon);
  if (!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "data")) return std::nullopt;
  return IconAddress{std::string(icon), std::move(*url)};
}

std::expected<std::vector<unsigned char>, std::string> data_address_bytes(std::string_view address) {
  // Percent-encoded, a data: address takes at most three characters a byte.
  if (address.size() > 3 * notification_icon_max_bytes + 1024) return std::unexpected(icon_too_large());
  const std::string text(address);
  GBytes* raw_bytes = soup_uri_decode_data_uri(text.c_str(), nullptr);
  if (!raw_bytes) return std::unexpected(std::string("not a data: address"));
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes(raw_bytes, g_bytes_unref);
  gsize size = 0;
  auto* data = static_cast<const unsigned char*>(g_bytes_get_data(bytes.get(), &size));
  if (size > notification_icon_max_bytes) return std::unexpected(icon_too_large());
  return std::vector<unsigned char>(data, data + size);
}

std::expected<shell::GObjectHolder<GdkPixbuf>, std::string> decode_icon(std::span<const unsigned char> bytes) {
  // The loader takes no bytes as a caller's mistake, with a critical.
  if (bytes.empty()) return std::unexpected(std::string("not an image (no bytes)"));
  shell::GObjectHolder<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  IconSize announced;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(fit_icon), &announced);
  GError* raw_error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw_error);
  // A loader must be closed whatever happened.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
  shell::OwnedGError error(raw_error);
  if (static_cast<long long>(announced.width) * announced.height > notification_icon_max_pixels)
    return std::unexpected(fmt::format("an image of {} x {} pixels, more than an icon may have", announced.width,
                                       announced.height));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !pixbuf)
    return std::unexpected(fmt::format("not an image ({})", error ? error->message : "nothing decoded"));
  return shell::retain_ref(pixbuf);
}

}  // namespace orbitdesk
