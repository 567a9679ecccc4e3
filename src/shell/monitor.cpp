/*
 * Reads the primary monitor from GDK on the GUI thread and converts its logical coordinates to
 * physical pixels. query_primary_monitor keeps three outcomes apart: an error without a display,
 * an empty optional without a primary monitor, and otherwise what describe_monitor fills in.
 */
#include "shell/monitor.h"

#include <cmath>
#include <cstdint>

#include <gtk/gtk.h>

#include "shell/gui_thread.h"

namespace shell {

namespace {
// The result is unsigned, so a negative size becomes 0 instead of wrapping to a huge one; 1280 at
// scale 2 gives 2560.
std::uint32_t to_physical(int logical, int scale) {
  return logical <= 0 ? 0 : static_cast<std::uint32_t>(logical) * static_cast<std::uint32_t>(scale);
}

Monitor describe_monitor(GdkMonitor* monitor) {
  Monitor result;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  // Positions stay signed: a monitor at x -1280 with scale 2 is placed at -2560.
  result.position = {geometry.x * scale, geometry.y * scale};
  result.size = {to_physical(geometry.width, scale), to_physical(geometry.height, scale)};
  result.work_area = {{work.x * scale, work.y * scale},
                      {to_physical(work.width, scale), to_physical(work.height, scale)}};
  result.scale_factor = scale;
  return result;
}
}  // namespace

std::expected<std::optional<Monitor>, std::string> query_primary_monitor() {
  return call_on_gui([]() -> std::expected<std::optional<Monitor>, std::string> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>{describe_monitor(monitor)};
  });
}

}  // namespace shell
