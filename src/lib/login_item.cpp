/*
 * Brings the autostart entry in line with the launch-at-login setting. maintain_login_item
 * resolves the executable, then the entry's location, then builds the entry text; having a text
 * leads to write_entry, having none to remove_entry. Building the text is pure string work, while
 * file access sits in the helpers of the unnamed namespace, which hand errors back as text for one
 * line on standard error. Text goes through to_utf8_lossy before it is walked by code point, since
 * that walk relies on valid UTF-8.
 */
#include "lib/login_item.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <unistd.h>

#include <glib.h>

namespace orbitdesk {

namespace {

constexpr std::string_view DEFAULT_PRODUCT_NAME = "Lumo";

// Invalid sequences become U+FFFD; NUL bytes are kept as they are (GLib would
// replace them, since it treats them as the end of a C string).
std::string to_utf8_lossy(std::string_view bytes) {
  // Works chunk by chunk between NUL bytes, passing each length explicitly: "a\0b" is repaired as
  // "a" and "b", with the NUL put back between them.
  std::string out;
  out.reserve(bytes.size());
  while (true) {
    const auto nul = bytes.find('\0');
    const std::string_view chunk = bytes.substr(0, nul);
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(chunk.data(), static_cast<gssize>(chunk.size())), &g_free);
    out += valid.get();
    if (nul == std::string_view::npos) break;
    out += '\0';
    bytes.remove_prefix(nul + 1);
  }
  return out;
}

// Takes code points, not bytes: "À" is stored as C3 80, and a byte test would mistake the 80 for a
// control character.
bool is_control(gunichar c) { return c < 32 || (c >= 127 && c <= 159); }

// Calls `visit(code_point, utf8_bytes)` for each character of valid UTF-8.
template <typename Visit>
void for_each_char(std::string_view valid_utf8, Visit visit) {
  const char* p = valid_utf8.data();
  const char* end = p + valid_utf8.size();
  while (p < end) {
    // The step length comes from the lead byte alone, so a truncated sequence could carry `p` past
    // `end`; hence the need for valid input.
    const char* next = g_utf8_next_char(p);
    visit(g_utf8_get_char(p), std::string_view(p, static_cast<std::size_t>(next - p)));
    p = next;
  }
}

bool has_control_char(std::string_view valid_utf8) {
  bool found = false;
  for_each_char(valid_utf8, [&](gunichar c, std::string_view) { found = found || is_control(c); });
  return found;
}

// The path as one quoted argument of an Exec line.
std::string quote_exec_argument(std::string_view path_text) {
  // '%' is doubled because a single one starts a field code in an Exec line; the other four
  // characters take a backslash because they stay special inside double quotes.
  std::string quoted = "\"";
  for (char c : path_text) {
    if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::expected<std::string, std::string> running_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path.native();
}

std::optional<std::string> process_getenv(const char* name) {
  // A variable set to nothing yields an empty string, not nullopt, and login_item_entry_path
  // depends on that difference.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string errno_text(int error) { return std::generic_category().message(error); }

// Nullopt means unreadable, which differs from an empty file; write_entry then sees a mismatch and
// writes.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd == -1) return std::unexpected(errno_text(errno));
  while (!content.empty()) {
    // One call may take fewer bytes than offered, so the loop goes on with the rest; an
    // interrupted call is simply repeated.
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written == -1) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(errno_text(error));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only here, so a close error counts as a failed write.
  if (::close(fd) == -1) return std::unexpected(errno_text(errno));
  return {};
}

std::expected<void, std::string> remove_entry(const std::filesystem::path& entry_path) {
  std::error_code error;
  // A missing file is already the wanted state.
  std::filesystem::remove(entry_path, error);
  if (error) return std::unexpected(error.message());
  return {};
}

std::expected<void, std::string> write_entry(const std::filesystem::path& entry_path,
                                             const std::string& entry_text) {
  // Leave an up-to-date entry alone, so its time stamps keep telling when it
  // was really changed.
  if (read_file(entry_path) == entry_text) return {};
  std::error_code error;
  // Folders that already exist are no error, so this also serves the usual case where autostart is
  // present.
  std::filesystem::create_directories(entry_path.parent_path(), error);
  if (error) return std::unexpected(error.message());
  return write_file(entry_path, entry_text);
}

}  // namespace

std::string strip_control_chars(std::string_view text) {
  std::string out;
  // The repaired copy lives until the whole call ends, so the byte views handed to the lambda stay
  // valid.
  for_each_char(to_utf8_lossy(text), [&](gunichar c, std::string_view bytes) {
    if (!is_control(c)) out += bytes;
  });
  return out;
}

std::string escape_desktop_entry_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each input character is handled once, so added backslashes are not escaped again. A line
    // feed becomes \n, while a typed backslash followed by n becomes \\n, and a reader can tell
    // them apart.
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> login_item_entry_text(std::string_view executable_path_bytes,
                                                 std::string_view product_name) {
  const std::string path_text = to_utf8_lossy(executable_path_bytes);
  // NUL bytes survive the conversion above, so this test catches them as well. Refusing '=' also
  // matters for the env form below, as env would read such a path as a variable assignment.
  if (path_text.find('=') != std::string::npos || has_control_char(path_text)) {
    return std::nullopt;
  }
  // Quoting comes first and value escaping second, because a reader undoes them in reverse. For
  // /opt/a$b the quoted form is "/opt/a\$b" and the entry holds "/opt/a\\$b".
  std::string exec = escape_desktop_entry_value(quote_exec_argument(path_text));
  // Not every launcher undoes "%%" in the program name itself; as an argument
  // of env it is undone like in any other argument.
  if (path_text.find('%') != std::string::npos) exec = "/usr/bin/env -- " + exec;
  // With control characters gone, a product name cannot start a new line in the entry; only
  // backslashes are left to escape.
  const std::string name = escape_desktop_entry_value(strip_control_chars(product_name));

  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + name + "\n"
         "Exec=" + exec + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::filesystem::path> login_item_entry_path(std::string_view identifier,
                                                           const LoginItemEnvLookup& getenv) {
  std::filesystem::path config_dir;
  if (auto xdg = getenv("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    config_dir = *xdg;
  } else if (auto home = getenv("HOME")) {
    config_dir = std::filesystem::path(*home) / ".config";
  } else {
    return std::nullopt;
  }
  // The suffix is appended, not set as an extension, so an identifier with dots stays whole:
  // org.demo gives org.demo.desktop.
  return config_dir / "autostart" / (std::string(identifier) + ".desktop");
}

void maintain_login_item(std::string_view identifier,
                         const std::optional<std::string>& product_name, bool launch_at_login,
                         const LoginItemHost& host) {
  // Resolved whatever the setting is, so a failure here leaves an existing entry as it was, even
  // with launch at login off.
  const auto executable = host.executable_path();
  if (!executable) {
    std::fprintf(stderr, "[Lumo] Failed to resolve the executable for its login item: %s\n",
                 executable.error().c_str());
    return;
  }
  const auto entry_path = login_item_entry_path(identifier, host.getenv);
  if (!entry_path) return;

  // Stays empty in two cases, setting off or path refused, and both end in removal.
  std::optional<std::string> entry_text;
  if (launch_at_login) {
    entry_text = login_item_entry_text(
        *executable, product_name ? std::string_view(*product_name) : DEFAULT_PRODUCT_NAME);
  }
  // An executable the entry cannot name must not stay behind in an old entry.
  const auto result = entry_text ? write_entry(*entry_path, *entry_text) : remove_entry(*entry_path);
  if (!result) {
    std::fprintf(stderr, "[Lumo] Failed to update the login item: %s\n", result.error().c_str());
  }
}

void maintain_login_item(std::string_view identifier,
                         const std::optional<std::string>& product_name, bool launch_at_login) {
  // Only the executable path and the environment come through the host; a caller passing its own
  // host still works on real files.
  maintain_login_item(identifier, product_name, launch_at_login,
                      LoginItemHost{running_executable_path, process_getenv});
}

}  // namespace orbitdesk
