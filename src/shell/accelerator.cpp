/*
 * Turns text such as "Ctrl+Shift+F5" into a Shortcut: combined modifier bits and one X11 keysym.
 * parse_accelerator cuts the text at '+', then offers each part to modifier_of and, if that
 * declines, to key_of. The first part that is no modifier must be a key, and nothing may follow
 * it. Both lookups upper-case their word first, so case plays no part. Errors are returned as text
 * that quotes the accelerator.
 */
#include "shell/accelerator.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace shell {

namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required: toupper is undefined for negative values, which bytes
  // above 127 can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Returns a view into the caller's text, so that text must outlive it; blank input gives an empty
// view.
std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Nullopt is not an error here, only a sign that the part should be tried as a key.
std::optional<ShortcutModifier> modifier_of(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, ShortcutModifier>, 12> words{{
      {"OPTION", ShortcutModifier::Alt},
      {"ALT", ShortcutModifier::Alt},
      {"CONTROL", ShortcutModifier::Control},
      {"CTRL", ShortcutModifier::Control},
      {"COMMAND", ShortcutModifier::Super},
      {"CMD", ShortcutModifier::Super},
      {"SUPER", ShortcutModifier::Super},
      {"SHIFT", ShortcutModifier::Shift},
      // There is no Command key here: "either" means Control.
      {"COMMANDORCONTROL", ShortcutModifier::Control},
      {"COMMANDORCTRL", ShortcutModifier::Control},
      {"CMDORCTRL", ShortcutModifier::Control},
      {"CMDORCONTROL", ShortcutModifier::Control},
  }};
  const std::string key = upper(word);
  for (const auto& [name, modifier] : words)
    if (name == key) return modifier;
  return std::nullopt;
}

// Number after `prefix` in `name` within [low, high], e.g. "F12" -> 12.
std::optional<unsigned> numbered(std::string_view name, std::string_view prefix, unsigned low, unsigned high) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  std::string_view digits = name.substr(prefix.size());
  // Leading zeros are refused, so "F05" is no key, while the single digit in "NUM0" passes.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops quietly at the first non-digit, so the `end` test is what rejects "F1X". A
  // word such as "NUMPADADD" has no digits at all, fails here and is found later in named_keys.
  if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

struct NamedKey {
  std::string_view name;
  std::uint32_t keysym;
};

// Names and characters of the other keys, after upper-casing.
constexpr NamedKey named_keys[] = {
    {"BACKQUOTE", XK_grave},         {"`", XK_grave},
    {"MINUS", XK_minus},             {"-", XK_minus},
    {"EQUAL", XK_equal},             {"=", XK_equal},
    {"PLUS", XK_plus},               {"BRACKETLEFT", XK_bracketleft},
    {"[", XK_bracketleft},           {"BRACKETRIGHT", XK_bracketright},
    {"]", XK_bracketright},          {"BACKSLASH", XK_backslash},
    {"\\", XK_backslash},            {"SEMICOLON", XK_semicolon},
    {";", XK_semicolon},             {"QUOTE", XK_apostrophe},
    {"'", XK_apostrophe},            {"COMMA", XK_comma},
    {",", XK_comma},                 {"PERIOD", XK_period},
    {".", XK_period},                {"SLASH", XK_slash},
    {"/", XK_slash},                 {"SPACE", XK_space},
    {"ENTER", XK_Return},            {"RETURN", XK_Return},
    {"TAB", XK_Tab},                 {"BACKSPACE", XK_BackSpace},
    {"DELETE", XK_Delete},           {"DEL", XK_Delete},
    {"INSERT", XK_Insert},           {"HOME", XK_Home},
    {"END", XK_End},                 {"PAGEUP", XK_Page_Up},
    {"PAGEDOWN", XK_Page_Down},      {"ESCAPE", XK_Escape},
    {"ESC", XK_Escape},              {"ARROWUP", XK_Up},
    {"UP", XK_Up},                   {"ARROWDOWN", XK_Down},
    {"DOWN", XK_Down},               {"ARROWLEFT", XK_Left},
    {"LEFT", XK_Left},               {"ARROWRIGHT", XK_Right},
    {"RIGHT", XK_Right},             {"CAPSLOCK", XK_Caps_Lock},
    {"NUMLOCK", XK_Num_Lock},        {"SCROLLLOCK", XK_Scroll_Lock},
    {"PRINTSCREEN", XK_Print},       {"PAUSE", XK_Pause},
    {"NUMPADADD", XK_KP_Add},        {"NUMADD", XK_KP_Add},
    {"NUMPADSUBTRACT", XK_KP_Subtract}, {"NUMSUB", XK_KP_Subtract},
    {"NUMPADMULTIPLY", XK_KP_Multiply}, {"NUMMULT", XK_KP_Multiply},
    {"NUMPADDIVIDE", XK_KP_Divide},  {"NUMDIV", XK_KP_Divide},
    {"NUMPADDECIMAL", XK_KP_Decimal}, {"NUMDEC", XK_KP_Decimal},
    {"NUMPADENTER", XK_KP_Enter},    {"NUMPADEQUAL", XK_KP_Equal},
    {"MEDIAPLAYPAUSE", XF86XK_AudioPlay}, {"MEDIASTOP", XF86XK_AudioStop},
    {"MEDIATRACKNEXT", XF86XK_AudioNext}, {"MEDIATRACKPREVIOUS", XF86XK_AudioPrev},
    {"AUDIOVOLUMEUP", XF86XK_AudioRaiseVolume}, {"AUDIOVOLUMEDOWN", XF86XK_AudioLowerVolume},
    {"AUDIOVOLUMEMUTE", XF86XK_AudioMute},
};

// `key` is a view into `name` with an optional KEY or DIGIT prefix cut off, used for single
// letters and digits; the later tests read the full `name`. "KeyA" thus becomes "A", whereas
// "Key;" matches nothing.
std::optional<std::uint32_t> key_of(std::string_view part) {
  const std::string name = upper(part);
  std::string_view key = name;
  if (key.starts_with("KEY") && key.size() == 4) key.remove_prefix(3);
  if (key.starts_with("DIGIT") && key.size() == 6) key.remove_prefix(5);
  // Letters map to the lower-case keysym however they are written; Shift counts only when named as
  // a modifier.
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return XK_a + static_cast<std::uint32_t>(key[0] - 'A');
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return XK_0 + static_cast<std::uint32_t>(key[0] - '0');
  // The function keysyms are consecutive, so F12 is XK_F1 + 11.
  if (auto n = numbered(name, "F", 1, 24)) return XK_F1 + (*n - 1);
  // "NUM5" fails the longer prefix, matches the shorter one and gives XK_KP_0 + 5.
  for (std::string_view prefix : {"NUMPAD", "NUM"})
    if (auto n = numbered(name, prefix, 0, 9)) return XK_KP_0 + *n;
  for (const auto& named : named_keys)
    if (named.name == name) return named.keysym;
  return std::nullopt;
}

}  // namespace

std::expected<Shortcut, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.find('+') == std::string_view::npos) {
    // A text without "+" is a key alone, taken as it stands.
    parts.push_back(text);
  } else {
    std::size_t start = 0;
    while (true) {
      auto plus = text.find('+', start);
      // For "Ctrl+A" the first round takes four characters from 0 and the second starts at 5,
      // where no '+' is left and npos takes the rest.
      std::string_view part = trim(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
      // A '+' is a separator here and not a key, so "Ctrl++" ends up in this error; the key itself
      // is written "Ctrl+Plus".
      if (part.empty()) return std::unexpected(fmt::format("empty part in accelerator '{}'", text));
      parts.push_back(part);
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }

  Shortcut shortcut;
  bool have_key = false;
  for (std::string_view part : parts) {
    // Modifiers must come before the key: "A+Ctrl" is refused here, as is a second key in "A+B".
    if (have_key) return std::unexpected(fmt::format("unexpected '{}' after the key in accelerator '{}'", part, text));
    // A lone word is looked up only as a key, so "Ctrl" by itself is reported as an unknown key.
    if (parts.size() > 1) {
      if (auto modifier = modifier_of(part)) {
        // Or-ing makes repeats harmless: "Ctrl+Control+A" equals "Ctrl+A".
        shortcut.modifiers |= static_cast<std::uint32_t>(*modifier);
        continue;
      }
    }
    auto key = key_of(part);
    if (!key) return std::unexpected(fmt::format("unknown key '{}' in accelerator '{}'", part, text));
    shortcut.key = *key;
    have_key = true;
  }
  // Reached when all parts are modifiers, as in "Ctrl+Shift".
  if (!have_key) return std::unexpected(fmt::format("no key in accelerator '{}'", text));
  return shortcut;
}

}  // namespace shell
