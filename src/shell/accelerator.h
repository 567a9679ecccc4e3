#pragma once
// Accelerator texts ("Ctrl+Shift+K") parsed into modifiers and an X11 key
// symbol, the form global shortcuts are grabbed in.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shell {

enum class ShortcutModifier : std::uint32_t { Alt = 1, Control = 2, Super = 4, Shift = 8 };

struct Shortcut {
  std::uint32_t modifiers = 0;  // ShortcutModifier bits
  std::uint32_t key = 0;        // X11 key symbol
  bool operator==(const Shortcut&) const = default;
  bool has(ShortcutModifier modifier) const { return (modifiers & static_cast<std::uint32_t>(modifier)) != 0; }
};

// Modifier words (any case) come first, joined by "+", then exactly one key.
// Keys: letters ("K", "KeyK"), digits ("0", "Digit0"), "F1" to "F24",
// punctuation by name or character ("Minus", "-"), and named keys ("Space",
// "Enter", "Escape", "ArrowUp", "PageDown", "Numpad0", "MediaPlayPause",
// "AudioVolumeUp", ...).
std::expected<Shortcut, std::string> parse_accelerator(std::string_view text);

}  // namespace shell
