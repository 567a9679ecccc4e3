#pragma once
// Small value types shared by the shell's windows, monitors and events.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace shell {

// What an operation that has nothing to return ends with: nothing, or why it failed.
using Status = std::expected<void, std::string>;

enum class Theme { Light, Dark };

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalRect work_area;  // the monitor less the desktop's panels
  double scale_factor = 1.0;
};

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
};

}  // namespace shell
