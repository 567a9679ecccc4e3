#pragma once
// The labels of the application's windows. Pages and the capability document
// know them too (it admits "lumo" and every "lumo-..." label), so every C++
// user takes them from here rather than spelling them again.
#include <cstdint>
#include <string>
#include <string_view>

namespace orbitdesk {

// The main window, built once by set-up.
inline constexpr std::string_view main_window_label = "lumo";
// Every other window's label starts with this: numbered windows "lumo-{n}",
// popups "lumo-popup-{n}".
inline constexpr std::string_view extra_window_label_prefix = "lumo-";
inline constexpr std::string_view popup_label_prefix = "lumo-popup-";
static_assert(popup_label_prefix.starts_with(extra_window_label_prefix),
              "popups must pass every rule that admits the extra windows");

// n in decimal after the prefix; the numbers come from next_window_number.
inline std::string numbered_window_label(std::uint32_t number) {
  return std::string(extra_window_label_prefix) + std::to_string(number);
}
inline std::string popup_window_label(std::uint32_t number) {
  return std::string(popup_label_prefix) + std::to_string(number);
}

}  // namespace orbitdesk
