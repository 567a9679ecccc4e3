// The notification icon a page gives. The first byte picks what the rest is:
//   0: the icon text. An address taken for loading is an http, https or
//      data: address that parses; a data: address's bytes are within the
//      size bound and, as an image, are decoded to a fitted icon.
//   1: bytes, written into a data: address in base64 and percent-encoded;
//      both read back as the same bytes.
//   2: image bytes. A decoded icon is at most the bound on each side and has
//      the size fitted from the one the image announces; an image announcing
//      more pixels than an icon may have is refused.
//   3: a width and a height. The fitted size is within the bound, the
//      longer side on it, and keeps the aspect up to rounding.
// A GLib critical about a call the reader makes stops the run.
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/invoke/notification_icon.h"
#include "app/invoke/notification_icon_image.h"
#include "fuzz_input.h"

namespace {

using orbitdesk::IconSize;
using orbitdesk::notification_icon_max_side;

void check_fitted(int width, int height) {
  const IconSize fitted = orbitdesk::fitted_icon_size(width, height);
  FUZZ_CHECK(fitted.width >= 1 && fitted.height >= 1);
  FUZZ_CHECK(fitted.width <= notification_icon_max_side && fitted.height <= notification_icon_max_side);
  if (width <= notification_icon_max_side && height <= notification_icon_max_side) {
    FUZZ_CHECK(fitted == (IconSize{width, height}));
    return;
  }
  FUZZ_CHECK(std::max(fitted.width, fitted.height) == notification_icon_max_side);
  // Rounding moves each side by at most half a pixel, and a side is at
  // least one pixel.
  const long long skew = static_cast<long long>(fitted.width) * height - static_cast<long long>(fitted.height) * width;
  if (fitted.width > 1 && fitted.height > 1) FUZZ_CHECK(std::llabs(skew) <= (static_cast<long long>(width) + height) / 2 + 1);
}

// The size the image announces, as the decoder sees it; nothing is decoded.
IconSize announced_size(std::span<const unsigned char> bytes) {
  IconSize size;
  if (bytes.empty()) return size;
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(), g_object_unref);
  void (*record)(GdkPixbufLoader*, int, int, gpointer) = [](GdkPixbufLoader* loader, int width, int height,
                                                            gpointer out) {
    *static_cast<IconSize*>(out) = IconSize{width, height};
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  };
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(record), &size);
  gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  return size;
}

void check_decoded(std::span<const unsigned char> bytes) {
  auto pixbuf = orbitdesk::decode_icon(bytes);
  const IconSize announced = announced_size(bytes);
  const bool too_many_pixels =
      static_cast<long long>(announced.width) * announced.height > orbitdesk::notification_icon_max_pixels;
  if (!pixbuf) {
    FUZZ_CHECK(pixbuf.error().starts_with(too_many_pixels ? "an image of" : "not an image"));
    return;
  }
  FUZZ_CHECK(!too_many_pixels);
  const IconSize decoded{gdk_pixbuf_get_width(pixbuf->get()), gdk_pixbuf_get_height(pixbuf->get())};
  FUZZ_CHECK(decoded.width >= 1 && decoded.height >= 1);
  FUZZ_CHECK(decoded.width <= notification_icon_max_side && decoded.height <= notification_icon_max_side);
  if (announced.width >= 1 && announced.height >= 1)
    FUZZ_CHECK(decoded == orbitdesk::fitted_icon_size(announced.width, announced.height));
}

void check_icon_text(std::string_view text) {
  auto address = orbitdesk::icon_to_load(text);
  const auto url = shell::Url::parse(text);
  if (!address) {
    FUZZ_CHECK(!url || (url->scheme() != "http" && url->scheme() != "https" && url->scheme() != "data"));
    return;
  }
  FUZZ_CHECK(url && address->url == *url && address->text == text);
  if (url->scheme() != "data") {
    FUZZ_CHECK(url->host() && !url->host()->empty());
    return;
  }
  auto bytes = orbitdesk::data_address_bytes(address->text);
  if (!bytes) return;
  FUZZ_CHECK(bytes->size() <= orbitdesk::notification_icon_max_bytes);
  check_decoded(*bytes);
}

void check_data_round_trip(std::span<const unsigned char> bytes) {
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(bytes.data(), bytes.size()), g_free);
  auto decoded = orbitdesk::data_address_bytes(std::string("data:image/png;base64,") + base64.get());
  FUZZ_CHECK(decoded && std::ranges::equal(*decoded, bytes));

  std::string percent = "data:application/octet-stream,";
  for (unsigned char byte : bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    percent += '%';
    percent += hex[byte >> 4];
    percent += hex[byte & 15];
  }
  decoded = orbitdesk::data_address_bytes(percent);
  FUZZ_CHECK(decoded && std::ranges::equal(*decoded, bytes));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A critical about a function the reader calls itself means it called it
  // wrongly; the decoders' own inner ones (a GIF frame of no height) are
  // theirs. Aborting keeps the input, as a crash does.
  g_log_set_default_handler(
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        g_log_default_handler(domain, level, message, nullptr);
        if ((level & G_LOG_LEVEL_CRITICAL) == 0) return;
        for (const char* ours : {"gdk_pixbuf_loader_", "g_bytes_", "soup_uri_decode_data_uri", "g_signal_"})
          if (std::strstr(message, ours) == message) std::abort();
      },
      nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const unsigned char> rest(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      check_icon_text(fuzz_text(rest.data(), rest.size()));
      break;
    case 1:
      check_data_round_trip(rest);
      break;
    case 2:
      check_decoded(rest);
      break;
    default: {
      std::uint32_t sides[2] = {1, 1};
      std::memcpy(sides, rest.data(), std::min(rest.size(), sizeof sides));
      // Sides from 1 to the largest int.
      check_fitted(static_cast<int>(sides[0] % 0x7FFFFFFF + 1), static_cast<int>(sides[1] % 0x7FFFFFFF + 1));
    }
  }
  return 0;
}
