#pragma once
// The language of the texts the program shows by itself (tray menu, camera and
// microphone prompt, recovery page), chosen from the locale environment.
#include <functional>
#include <optional>
#include <string>

namespace orbitdesk {

enum class UiLanguage { English = 0, SimplifiedChinese = 1, TraditionalChinese = 2 };

// Looks up one environment variable: nullopt when unset, else its raw bytes.
using LocaleVariableLookup = std::function<std::optional<std::string>(const char* name)>;

// The first of "LC_ALL", "LC_MESSAGES", "LANG" that is set, valid UTF-8 and
// not empty decides alone: a Chinese locale ("zh" first) is Traditional when a
// later piece is "hant", "tw", "hk" or "mo", else Simplified; anything else,
// or no such variable, is English.
UiLanguage detect_chinese_locale_from(const LocaleVariableLookup& getenv);

// The same over the process environment, read afresh on every call so that a
// changed locale shows in the next text.
UiLanguage detect_chinese_locale();

}  // namespace orbitdesk
