#pragma once
// The page's notification icon in a form notification servers show. They
// take an icon name or a file, never a web address, so an address of the
// page's own site (fetched with the page's cookies) or a data: address is
// loaded here, made small and written as a PNG file in the runtime folder;
// that file is what the server is given.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url.h"

namespace shell {
class Window;
}

namespace orbitdesk {

inline constexpr std::size_t notification_icon_max_bytes = std::size_t{1} << 20;
inline constexpr std::chrono::seconds notification_icon_time_limit{10};
// Larger images are scaled down to fit: no notification shows more.
inline constexpr int notification_icon_max_side = 256;
// Larger images are refused before they are decoded (64 MiB of pixels).
inline constexpr long long notification_icon_max_pixels = 4096LL * 4096;

// An icon that is loaded here, as the page gave it and parsed.
struct IconAddress {
  std::string text;
  shell::Url url;
};

// The icon's address when it is loaded here: an http(s) or data: address.
// None for anything else (an icon name, a path, a file address), which goes
// to the server as it is.
std::optional<IconAddress> icon_to_load(std::string_view icon);

// Loads `address` for the page shown in `window` and writes it as a PNG file
// in the runtime folder's subfolder `folder_name`. An http(s) address must be
// of the page's own origin. `done` runs once, on some thread other than the
// GUI thread, with the file's path or why there is no icon (the address,
// shortened, then the reason).
void load_notification_icon(std::shared_ptr<shell::Window> window, std::string folder_name, IconAddress address,
                            std::function<void(std::expected<std::string, std::string>)> done);

// Removes a file that load_notification_icon wrote, off the calling thread.
// Files still there when the program exits are removed then.
void remove_notification_icon(std::string path);

}  // namespace orbitdesk
