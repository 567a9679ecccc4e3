#pragma once
// The steps of loading a notification icon that read what the page gave: a
// data: address's bytes and the image in them. Apart from the fetching and
// the file writing of notification_icon.cpp, which is their one caller, so
// that they can be tried alone on any input.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

struct IconSize {
  int width = 0;
  int height = 0;
  bool operator==(const IconSize&) const = default;
};

// The size an image of `width` x `height` (both at least 1) is decoded at:
// as it is when neither side is over notification_icon_max_side, else scaled
// down, aspect kept, until the longer side is that bound.
IconSize fitted_icon_size(int width, int height);

// The bytes of a data: address, or why there are none ("larger than ...
// bytes", "not a data: address").
std::expected<std::vector<unsigned char>, std::string> data_address_bytes(std::string_view address);

// The image in `bytes` at its fitted size, or "not an image (...)" or "an
// image of W x H pixels, ..." when it announces more than
// notification_icon_max_pixels.
std::expected<shell::GObjectHolder<GdkPixbuf>, std::string> decode_icon(std::span<const unsigned char> bytes);

std::string icon_too_large();

}  // namespace orbitdesk
