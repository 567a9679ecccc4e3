#include "shell/plugins/open_rule.h"

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glib.h>

#include "shell/gobject_holder.h"

namespace shell {

namespace {

// Programs that take an address as their single argument and open it. A page
// names one of these at most; nothing else from a page is ever started.
constexpr std::array<std::string_view, 7> allowed_openers = {
    "xdg-open", "firefox", "firefox-esr", "chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
};

// \w is Unicode-aware in GRegex, so an address with a non-ASCII host passes.
GRegex* address_pattern() {
  static GRegex* const pattern = [] {
    GError* error = nullptr;
    GRegex* compiled = g_regex_new("^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+", G_REGEX_OPTIMIZE,
                                   static_cast<GRegexMatchFlags>(0), &error);
    if (!compiled) g_error("address pattern does not compile: %s", error->message);
    return compiled;
  }();
  return pattern;
}

}  // namespace

Status check_open_address(std::string_view address) {
  const std::string text(address);
  // GRegex reads UTF-8 only; an address with a NUL or a bad byte is no address.
  bool matches = text.find('\0') == std::string::npos && g_utf8_validate(text.data(), -1, nullptr) &&
                 g_regex_match(address_pattern(), text.c_str(), static_cast<GRegexMatchFlags>(0), nullptr);
  if (matches) return {};
  return std::unexpected(fmt::format(
      "Refused to open \"{}\": only http://, https://, mailto: and tel: addresses can be opened", text));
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
