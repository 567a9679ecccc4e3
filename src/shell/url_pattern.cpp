/*
 * Turns a pattern text into six wildcard patterns and compares parsed addresses with them one
 * component at a time. The text is first cut into raw components at its unescaped separators; each
 * is then split at its '*', and every literal piece is put in the form in which Url stores that
 * component, so that matching can compare plain text. Cutting must come before splitting, because
 * the backslashes are removed only in the second step. The compiled patterns hold no escapes, so
 * the accessors put them back when they write a component out.
 */
#include "shell/url_pattern.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace shell {

namespace {

// The characters that split_component gives a meaning to or refuses. Both lists must stay the
// same, or text from escape_pattern_text no longer compiles back to itself.
constexpr std::string_view syntax_chars = "\\*:(){}+?";

// The first character of `stops` in `text` from `from` on that is not
// escaped by a backslash; with `brackets`, none inside "[...]" either (the
// colons of an IPv6 host).
std::size_t find_unescaped(std::string_view text, std::string_view stops, std::size_t from = 0,
                           bool brackets = false) {
  // Changes only when `brackets` is set; otherwise it stays 0 and every unescaped stop counts. In
  // "[::1]:8080" the colons at 1 and 2 are passed over and the result is 5.
  int depth = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (brackets && c == '[') ++depth;
    if (brackets && c == ']' && depth > 0) --depth;
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

// Splits one component at its wildcards, taking escapes literally and
// refusing the pattern syntax this matcher does not support.
std::expected<WildcardPattern, std::string> split_component(std::string_view raw, std::string_view name) {
  // Needs a new WildcardPattern to hold one piece already, since the text before the first '*' is
  // appended to back(). "a*b" then gives the pieces "a" and "b", "*" two empty ones and an empty
  // component a single empty one.
  WildcardPattern pattern;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    switch (c) {
      case '\\':
        if (i + 1 == raw.size()) return std::unexpected(fmt::format("URL pattern {} ends in a lone backslash", name));
        pattern.pieces.back() += raw[++i];
        break;
      case '*':
        pattern.pieces.emplace_back();
        break;
      case ':':
        return std::unexpected(fmt::format(
            "URL pattern {} '{}': named groups are not supported (write '\\:' for a literal colon)", name, raw));
      case '(':
      case ')':
        return std::unexpected(
            fmt::format("URL pattern {} '{}': regular expression groups are not supported", name, raw));
      case '{':
      case '}':
        return std::unexpected(fmt::format("URL pattern {} '{}': '{{...}}' groups are not supported", name, raw));
      case '+':
      case '?':
        return std::unexpected(fmt::format("URL pattern {} '{}': modifiers are not supported", name, raw));
      default:
        pattern.pieces.back() += c;
    }
  }
  return pattern;
}

// `canonical` sees each literal piece alone, so it may get an empty text or a fragment such as
// ".example.com" from "*.example.com" and cannot judge the component as a whole. The first failing
// piece ends the work, and its error is reported together with the raw component.
template <typename Canonical>
std::expected<WildcardPattern, std::string> compile_component(std::string_view raw, std::string_view name,
                                                              Canonical canonical) {
  auto pattern = split_component(raw, name);
  if (!pattern) return pattern;
  for (auto& piece : pattern->pieces) {
    auto done = canonical(piece);
    if (!done) return std::unexpected(fmt::format("URL pattern {} '{}': {}", name, raw, done.error()));
    piece = std::move(*done);
  }
  return pattern;
}

std::expected<std::string, std::string> canonical_protocol(const std::string& piece) {
  std::string out;
  for (char c : piece) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.';
    if (!ok) return std::unexpected("invalid scheme character");
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

std::expected<std::string, std::string> canonical_ipv6_piece(const std::string& piece) {
  std::string out;
  for (char c : piece) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool ok = (lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f') || lower == ':' || lower == '[' ||
              lower == ']';
    if (!ok) return std::unexpected("invalid IPv6 address");
    out += lower;
  }
  return out;
}

// Only the digits are checked here, as "80*" leaves pieces that are no complete number;
// compile_url_pattern checks the range of a port without wildcards.
std::expected<std::string, std::string> canonical_port_piece(const std::string& piece) {
  if (!std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; }))
    return std::unexpected("invalid port number");
  return piece;
}

// Writes a component back in pattern syntax: wildcards as '*', special
// characters of the literal parts escaped.
std::string pattern_text(const WildcardPattern& pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.pieces.size(); ++i) {
    if (i > 0) out += '*';
    out += escape_pattern_text(pattern.pieces[i]);
  }
  return out;
}

// Views into the text given to compile_url_pattern, valid only while that text lives. For path,
// search and hash an absent value is compiled to '*', while an empty one matches only an empty
// component. An empty port stands for the default port.
struct RawComponents {
  std::string_view protocol;
  std::optional<std::string_view> hostname;  // none: no authority
  std::string_view port;
  std::optional<std::string_view> pathname;  // none: any
  std::optional<std::string_view> search;
  std::optional<std::string_view> hash;
};

std::expected<RawComponents, std::string> split_constructor_string(std::string_view text) {
  RawComponents raw;
  auto protocol_end = find_unescaped(text, ":/?#");
  // The first separator must be a colon with something before it: "example.com/a" stops at '/' and
  // "//host" at index 0, so both count as relative.
  if (protocol_end == std::string_view::npos || protocol_end == 0 || text[protocol_end] != ':')
    return std::unexpected(fmt::format("URL pattern '{}' is relative and there is no base URL", text));
  raw.protocol = text.substr(0, protocol_end);
  std::string_view rest = text.substr(protocol_end + 1);

  // http-like protocols always have an authority, as in addresses.
  std::string lower_protocol(raw.protocol);
  std::ranges::transform(lower_protocol, lower_protocol.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  bool special = lower_protocol == "file" || default_port(lower_protocol).has_value();
  if (rest.starts_with("//") || special) {
    if (rest.starts_with("//")) rest.remove_prefix(2);
    auto authority_end = std::min(find_unescaped(rest, "/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    rest.remove_prefix(authority_end);
    if (find_unescaped(authority, "@") != std::string_view::npos)
      return std::unexpected(fmt::format("URL pattern '{}': user names and passwords are not supported", text));
    // With "localhost:8080" the host is "localhost" and the port "8080"; without a colon, substr
    // with npos takes the whole authority as the host and the port stays empty.
    auto colon = find_unescaped(authority, ":", 0, true);
    raw.hostname = authority.substr(0, colon);
    if (colon != std::string_view::npos) raw.port = authority.substr(colon + 1);
    if (rest.empty()) return raw;  // ends after the host: any path, query and fragment
  } else {
    raw.hostname = std::string_view();
  }

  auto path_end = std::min(find_unescaped(rest, "?#"), rest.size());
  raw.pathname = rest.substr(0, path_end);
  if (raw.pathname->empty() && special) raw.pathname = "/";
  if (path_end == rest.size()) return raw;
  if (rest[path_end] == '?') {
    auto search_end = std::min(find_unescaped(rest, "#", path_end + 1), rest.size());
    raw.search = rest.substr(path_end + 1, search_end - path_end - 1);
    if (search_end < rest.size()) raw.hash = rest.substr(search_end + 1);
  } else {
    // A fragment directly after the path pins the search to empty, so "/a#b" does not match
    // "/a?q#b".
    raw.search = std::string_view();
    raw.hash = rest.substr(path_end + 1);
  }
  return raw;
}

}  // namespace

std::expected<UrlPattern, std::string> compile_url_pattern(std::string_view text) {
  auto raw = split_constructor_string(text);
  if (!raw) return std::unexpected(raw.error());
  UrlPattern pattern;
  auto protocol = compile_component(raw->protocol, "protocol", canonical_protocol);
  if (!protocol) return std::unexpected(protocol.error());
  pattern.protocol_ = std::move(*protocol);
  bool special = false;
  std::optional<std::uint16_t> protocol_default_port;
  // Only a protocol without wildcards can tell the default port and the encoding of the search, so
  // it is compiled before the other components.
  if (pattern.protocol_.is_literal()) {
    const auto& scheme = pattern.protocol_.pieces.front();
    protocol_default_port = default_port(scheme);
    special = scheme == "file" || protocol_default_port.has_value();
  }

  std::string_view hostname = raw->hostname.value_or(std::string_view());
  auto host = hostname.starts_with('[')
                  ? compile_component(hostname, "hostname", canonical_ipv6_piece)
                  : compile_component(hostname, "hostname",
                                      [](const std::string& piece) { return canonical_domain(piece); });
  if (!host) return std::unexpected(host.error());
  pattern.hostname_ = std::move(*host);

  auto port = compile_component(raw->port, "port", canonical_port_piece);
  if (!port) return std::unexpected(port.error());
  // A literal port is rewritten as a plain number: "08080" becomes "8080", and "443" under https
  // becomes empty, because Url::port() is none for a default port. A number too large for
  // `unsigned` makes from_chars fail, and one above 65535 is refused by the range check.
  if (port->is_literal() && !port->pieces.front().empty()) {
    const auto& digits = port->pieces.front();
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > 65535)
      return std::unexpected(fmt::format("URL pattern port '{}': invalid port number", raw->port));
    port->pieces.front() = protocol_default_port == value ? "" : std::to_string(value);
  }
  pattern.port_ = std::move(*port);

  auto encoded = [](EncodeSet set) {
    return [set](const std::string& piece) -> std::expected<std::string, std::string> {
      return percent_encode(piece, set);
    };
  };
  auto optional_component = [&](std::optional<std::string_view> part, std::string_view name,
                                 EncodeSet set) -> std::expected<WildcardPattern, std::string> {
    if (!part) return wildcard_pattern("*");
    return compile_component(*part, name, encoded(set));
  };
  auto pathname = optional_component(raw->pathname, "pathname", EncodeSet::Path);
  if (!pathname) return std::unexpected(pathname.error());
  auto search = optional_component(raw->search, "search", special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  if (!search) return std::unexpected(search.error());
  auto hash = optional_component(raw->hash, "hash", EncodeSet::Fragment);
  if (!hash) return std::unexpected(hash.error());
  pattern.pathname_ = std::move(*pathname);
  pattern.search_ = std::move(*search);
  pattern.hash_ = std::move(*hash);
  return pattern;
}

std::string escape_pattern_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (syntax_chars.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// A missing host, port, query or fragment is compared as empty text, so "/a" and "/a?" give the
// same result. The comparison stops at the first component that does not match.
bool UrlPattern::matches(const Url& url) const {
  return protocol_.matches(url.scheme()) && hostname_.matches(url.host().value_or("")) &&
         port_.matches(url.port() ? std::to_string(*url.port()) : "") && pathname_.matches(url.path()) &&
         search_.matches(url.query().value_or("")) && hash_.matches(url.fragment().value_or(""));
}

bool UrlPattern::matches(std::string_view url) const {
  auto parsed = Url::parse(url);
  return parsed && matches(*parsed);
}

std::string UrlPattern::protocol() const { return pattern_text(protocol_); }
std::string UrlPattern::hostname() const { return pattern_text(hostname_); }
std::string UrlPattern::port() const { return pattern_text(port_); }
std::string UrlPattern::pathname() const { return pattern_text(pathname_); }
std::string UrlPattern::search() const { return pattern_text(search_); }
std::string UrlPattern::hash() const { return pattern_text(hash_); }

}  // namespace shell
