#include "shell/plugins/open_rule.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glib.h>

#include "shell/gobject_holder.h"
#include "shell/url.h"

namespace shell {

namespace {

// Programs that take an address as their single argument and open it. A page
// names one of these at most; nothing else from a page is ever started.
constexpr std::array<std::string_view, 7> allowed_openers = {
    "xdg-open", "firefox", "firefox-esr", "chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
};

// Control characters (C0, DEL, C1) and white space of any script (the
// Unicode space, line and paragraph separators included). `text` is valid
// UTF-8.
bool has_control_or_space(std::string_view text) {
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (g_unichar_iscntrl(c) || g_unichar_isspace(c)) return true;
  }
  return false;
}

bool admitted(std::string_view address) {
  // The parser below forgives what browsers forgive (spaces around, tabs and
  // line ends inside); the handler that gets the text would not, so the
  // text itself must be clean.
  if (!g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr)) return false;
  if (has_control_or_space(address)) return false;
  auto url = Url::parse(address);
  if (!url) return false;
  const std::string& scheme = url->scheme();
  if (scheme == "http" || scheme == "https") {
    // Written with its authority ("https://host"), as the handler reads it.
    const std::string_view rest = address.substr(scheme.size() + 1);
    return rest.starts_with("//") && !rest.starts_with("///") && url->host() && !url->host()->empty();
  }
  if (scheme == "mailto" || scheme == "tel") return address.size() > scheme.size() + 1;
  return false;
}

}  // namespace

Status check_open_address(std::string_view address) {
  if (admitted(address)) return {};
  return std::unexpected(fmt::format(
      "Refused to open \"{}\": only http://, https://, mailto: and tel: addresses can be opened", address));
}

bool is_allowed_opener(std::string_view program) {
  return std::find(allowed_openers.begin(), allowed_openers.end(), program) != allowed_openers.end();
}

std::expected<std::string, std::string> find_allowed_opener(std::string_view program) {
  if (!is_allowed_opener(program))
    return std::unexpected(fmt::format("Refused to open with \"{}\": not one of the allowed programs ({})", program,
                                       fmt::join(allowed_openers, ", ")));
  GText found(g_find_program_in_path(std::string(program).c_str()));
  if (!found) return std::unexpected(fmt::format("Cannot open with \"{}\": the program is not installed", program));
  return std::string(found.get());
}

}  // namespace shell
