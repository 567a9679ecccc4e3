#pragma once
// The short in-page notices (toasts) that report downloads, in English or
// Simplified Chinese.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
class Window;
}

namespace orbitdesk {

// The notice numbers.
inline constexpr std::uint8_t download_notice_started = 0;
inline constexpr std::uint8_t download_notice_saved = 1;         // no file to show
inline constexpr std::uint8_t download_notice_saved_reveal = 2;  // the toast offers to show the file
inline constexpr std::uint8_t download_notice_failed = 3;
inline constexpr std::uint8_t download_notice_cannot_save = 4;

// Chinese when the text begins with "zh" or holds "CN", "TW" or "HK"
// (case-sensitive); English otherwise.
bool is_chinese_notice_language(std::string_view language);

// The language text of the locale environment: the first of LANG, LC_ALL,
// LC_MESSAGES and LANGUAGE (in this order) that is set and valid UTF-8.
std::optional<std::string> notice_language_from_environment();

// The notice text; `language` is the page's language when it gave one,
// otherwise the locale environment decides.
std::string download_message(std::uint8_t index, const std::optional<std::string>& language);

// Has the window's page draw `text` as a toast; not awaited.
void show_toast(shell::Window& window, std::string_view text);

// Reports a finished download: with a path, remembers it for "show in folder"
// and shows the clickable notice; without one, the plain saved notice.
void announce_finished_download(shell::Window& window, const std::optional<std::filesystem::path>& path,
                                const std::optional<std::string>& language);

}  // namespace orbitdesk
