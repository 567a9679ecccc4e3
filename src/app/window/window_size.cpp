/*
 * Caps a window size at the monitor's usable area and works out the minimum size.
 */
#include "app/window/window_size.h"

#include <algorithm>

namespace orbitdesk {

shell::LogicalSize clamp_window_size(shell::LogicalSize size, const std::optional<shell::Monitor>& monitor) {
  if (!monitor) return size;
  // Dividing by the scale turns physical pixels into logical ones: 1920 x 1080 at 1.5 gives 1280 x
  // 720, so a 1400 x 900 window becomes 1280 x 680.
  const double width = monitor->work_area.size.width / monitor->scale_factor;
  const double height = monitor->work_area.size.height / monitor->scale_factor;
  if (width > 0 && height > 40) {
    size.width = std::min(size.width, width);
    size.height = std::min(size.height, height - 40);
  }
  return size;
}

std::optional<shell::LogicalSize> min_inner_size(const WindowConfig& window) {
  if (window.min_width <= 0 && window.min_height <= 0) return std::nullopt;
  return shell::LogicalSize{window.min_width > 0 ? window.min_width : window.width,
                            window.min_height > 0 ? window.min_height : window.height};
}

}  // namespace orbitdesk
