#pragma once
// The login item: a desktop entry in the user's XDG autostart folder that makes
// the desktop start the application at login.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbitdesk {

// A copy of `text` without control characters (code points below 32 and 127
// to 159). Bytes that are not valid UTF-8 become U+FFFD.
std::string strip_control_chars(std::string_view text);

// `text` as a desktop-entry string value: backslashes doubled first, then line
// feed, carriage return and tab written as \n, \r and \t.
std::string escape_desktop_entry_value(std::string_view text);

// The whole entry file for the executable at `executable_path_bytes` (raw
// bytes; invalid UTF-8 becomes U+FFFD). Nothing when the path holds '=' or a
// control character, which the entry's Exec line cannot carry.
std::optional<std::string> login_item_entry_text(std::string_view executable_path_bytes,
                                                 std::string_view product_name);

// Looks up one environment variable: nullopt when unset, else its raw bytes.
using LoginItemEnvLookup = std::function<std::optional<std::string>(const char* name)>;

// <config folder>/autostart/<identifier>.desktop, where the config folder is
// "XDG_CONFIG_HOME" when set and not empty (taken as it is), else
// "HOME"/.config; nothing when neither is available.
std::optional<std::filesystem::path> login_item_entry_path(std::string_view identifier,
                                                           const LoginItemEnvLookup& getenv);

// What the login item step needs from the running process.
struct LoginItemHost {
  // The running executable's path as raw bytes, or the system's error text.
  std::function<std::expected<std::string, std::string>()> executable_path;
  LoginItemEnvLookup getenv;
};

// Writes the entry when `launch_at_login` is on (leaving an identical file
// untouched) and removes it when off. Failures are printed to standard error as
// one "[Lumo] ..." line each and never stop the caller. `product_name` absent
// means "Lumo".
void maintain_login_item(std::string_view identifier,
                         const std::optional<std::string>& product_name, bool launch_at_login,
                         const LoginItemHost& host);

// The same for the running process and its environment.
void maintain_login_item(std::string_view identifier,
                         const std::optional<std::string>& product_name, bool launch_at_login);

}  // namespace orbitdesk
