// The activation shortcut's accelerator text. An accepted one holds known
// modifier bits and a key that has a name; written back out (modifier words,
// then the key's name) it reads as the same shortcut, and so does its text
// in other letter case.
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "shell/accelerator.h"

namespace {

// The name each key symbol is written with, found by reading the names the
// parser documents.
const std::map<std::uint32_t, std::string>& key_names() {
  static const auto names = [] {
    std::map<std::uint32_t, std::string> out;
    std::vector<std::string> candidates = {
        "Backquote", "Minus", "Equal", "Plus", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote",
        "Comma", "Period", "Slash", "Space", "Enter", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
        "PageUp", "PageDown", "Escape", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "CapsLock", "NumLock",
        "ScrollLock", "PrintScreen", "Pause", "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
        "NumpadDecimal", "NumpadEnter", "NumpadEqual", "MediaPlayPause", "MediaStop", "MediaTrackNext",
        "MediaTrackPrevious", "AudioVolumeUp", "AudioVolumeDown", "AudioVolumeMute"};
    for (char c = 'A'; c <= 'Z'; ++c) candidates.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) {
      candidates.emplace_back(1, c);
      candidates.push_back(std::string("Numpad") + c);
    }
    for (int n = 1; n <= 24; ++n) candidates.push_back("F" + std::to_string(n));
    for (const auto& name : candidates) {
      auto parsed = shell::parse_accelerator(name);
      if (parsed && !out.contains(parsed->key)) out.emplace(parsed->key, name);
    }
    return out;
  }();
  return names;
}

std::string written(const shell::Shortcut& shortcut) {
  std::string text;
  for (auto [modifier, word] : {std::pair{shell::ShortcutModifier::Alt, "Alt"},
                                {shell::ShortcutModifier::Control, "Control"},
                                {shell::ShortcutModifier::Super, "Super"},
                                {shell::ShortcutModifier::Shift, "Shift"}})
    if (shortcut.has(modifier)) text += std::string(word) + "+";
  return text + key_names().at(shortcut.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  const auto shortcut = shell::parse_accelerator(text);
  if (!shortcut) {
    FUZZ_CHECK(!shortcut.error().empty());
    return 0;
  }
  FUZZ_CHECK((shortcut->modifiers & ~std::uint32_t{15}) == 0);
  FUZZ_CHECK(key_names().contains(shortcut->key));
  const auto again = shell::parse_accelerator(written(*shortcut));
  FUZZ_CHECK(again && *again == *shortcut);

  std::string lower(text), upper(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& other : {lower, upper}) {
    const auto cased = shell::parse_accelerator(other);
    FUZZ_CHECK(cased && *cased == *shortcut);
  }
  return 0;
}
