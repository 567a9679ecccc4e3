#include "lib/origin_pattern.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "shell/url.h"
#include "shell/url_pattern.h"

namespace orbitdesk {

namespace {
constexpr std::string_view not_literal_origin = "Remote IPC requires a literal HTTP or HTTPS origin";
// Characters with a meaning in the pattern syntax; a host holding one would
// widen the pattern beyond the one origin.
constexpr std::string_view pattern_syntax_characters = "*?(){}\\";
}  // namespace

std::expected<std::string, std::string> origin_pattern(const std::string& url) {
  auto parsed = shell::Url::parse(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->host()) return std::unexpected(std::string("Remote IPC requires a hostname"));
  if (parsed->scheme() != "http" && parsed->scheme() != "https") return std::unexpected(std::string(not_literal_origin));

  const std::string& host = *parsed->host();
  if (host.find_first_of(pattern_syntax_characters) != std::string::npos)
    return std::unexpected(std::string(not_literal_origin));

  // The parser keeps only a port other than the scheme's default.
  const std::string port_part = parsed->port() ? fmt::format(":{}", *parsed->port()) : "";
  // Escaped, the host's other characters of the pattern syntax (the colons
  // of an IPv6 address, a '+') match only themselves.
  std::string pattern = parsed->scheme() + "://" + shell::escape_pattern_text(host) + port_part + "/*";
  if (auto compiled = shell::compile_url_pattern(pattern); !compiled) return std::unexpected(compiled.error());
  return pattern;
}

std::expected<std::vector<std::string>, std::string> configured_origin_patterns(const LumoConfig& config) {
  std::vector<std::string> patterns;
  for (const auto& window : config.windows) {
    if (window.url_type != "web") continue;
    auto pattern = origin_pattern(window.url);
    if (!pattern) return std::unexpected(pattern.error());
    if (std::find(patterns.begin(), patterns.end(), *pattern) == patterns.end()) patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

}  // namespace orbitdesk
