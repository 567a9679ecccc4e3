#include "shell/url.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gobject_holder.h"

namespace shell {

namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriHolder = std::unique_ptr<GUri, UriUnref>;

// GLib keeps the components as written (no decoding into raw bytes) and
// splits the user name from the password.
constexpr auto parse_flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);
// Hosts of other schemes are opaque and keep their escapes: GLib decodes a
// host into raw bytes unless told it is not a DNS name, and the decoded text
// would not read back as the same host.
constexpr auto opaque_parse_flags = static_cast<GUriFlags>(parse_flags | G_URI_FLAGS_NON_DNS);

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), to_lower);
  return out;
}

// Browsers ignore spaces and control characters around an address and drop
// tabs and line ends inside it (addresses pasted or wrapped in documents).
std::string strip_controls(std::string_view text) {
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The length of a leading "scheme:" (without the colon), when there is one.
std::optional<std::size_t> scheme_length(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return i;
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

// In http-like addresses a backslash before the query is a slash, as in
// browsers.
void backslashes_to_slashes(std::string& text) {
  auto end = std::min(text.find_first_of("?#"), text.size());
  std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
}

// GLib refuses a '%' that does not start an escape; browsers keep it.
// Escaping it keeps the address's meaning for any server. A NUL byte would
// end the text GLib reads, silently cutting the address short, so it is
// escaped too (and then refused where a host may not hold it).
std::string escape_for_glib(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      out += "%00";
      continue;
    }
    out += text[i];
    if (text[i] == '%' && !(i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])))
      out += "25";
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) { return is_ascii_digit(c) ? c - '0' : to_lower(c) - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  auto in = [c](std::string_view chars) { return chars.find(static_cast<char>(c)) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::ControlOnly:
      return false;
    case EncodeSet::Fragment:
      return in(" \"<>`");
    case EncodeSet::Query:
      return in(" \"#<>");
    case EncodeSet::SpecialQuery:
      return in(" \"#<>'");
    case EncodeSet::Path:
      return in(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

bool is_forbidden_host_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte == 0 || c == '\t' || c == '\n' || c == '\r') return true;
  return std::string_view(" #/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

bool is_forbidden_domain_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_char(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// One number of an IPv4 address: decimal, 0x-hexadecimal or 0-octal.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (is_ascii_digit(c))
      digit = c - '0';
    else if (radix == 16 && is_hex_digit(c))
      digit = to_lower(c) - 'a' + 10;
    else
      return std::nullopt;
    if (digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // too large either way; avoid overflow
  }
  return value;
}

// A host whose last label is a number is an IPv4 address in browsers, in
// any of the forms they accept ("127.1", "0x7f.0.0.1", "2130706433").
bool ends_in_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  std::string_view last = parts.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::ranges::all_of(last.substr(2), is_hex_digit);
}

std::expected<std::string, std::string> canonical_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

// The browser form of an IPv6 address: lower-case hexadecimal pieces, the
// first longest run of two or more zero pieces written as "::", in brackets.
std::expected<std::string, std::string> canonical_ipv6(const std::string& text) {
  if (text.find('%') != std::string::npos) return std::unexpected("invalid IPv6 address");  // no zone ids
  auto address = adopt_ref(g_inet_address_new_from_string(text.c_str()));
  if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6)
    return std::unexpected("invalid IPv6 address");
  const guint8* bytes = g_inet_address_to_bytes(address.get());
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (bytes[2 * i] << 8) | bytes[2 * i + 1];

  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += fmt::format("{:x}", pieces[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Hosts of http-like addresses: IPv6, IPv4 or a domain name.
std::expected<std::string, std::string> special_host(const std::string& raw) {
  if (raw.find(':') != std::string::npos) return canonical_ipv6(raw);
  std::string decoded = percent_decode(raw);
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
    return std::unexpected("invalid domain character");
  auto domain = canonical_domain(decoded);
  if (!domain) return domain;
  if (domain->empty()) return std::unexpected("empty host");
  if (ends_in_number(*domain)) return canonical_ipv4(*domain);
  return domain;
}

// Hosts of other schemes are opaque: kept as written, case included.
std::expected<std::string, std::string> opaque_host(const std::string& raw) {
  if (raw.find(':') != std::string::npos) return canonical_ipv6(raw);
  if (std::ranges::any_of(raw, is_forbidden_host_char)) return std::unexpected("invalid host character");
  return percent_encode(raw, EncodeSet::ControlOnly);
}

std::string authority_of(std::string_view rest) {
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::string uri_error_text(const GError* error, std::string_view rest) {
  switch (error->code) {
    case G_URI_ERROR_BAD_PORT:
      return "invalid port number";
    case G_URI_ERROR_BAD_HOST:
      return authority_of(rest).find('[') != std::string::npos ? "invalid IPv6 address" : "invalid domain character";
    case G_URI_ERROR_BAD_USER:
    case G_URI_ERROR_BAD_PASSWORD:
    case G_URI_ERROR_BAD_AUTH_PARAMS:
      return "invalid credentials";
    default:
      return "invalid URL";
  }
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set))
      out += fmt::format("%{:02X}", byte);
    else
      out += c;
  }
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<std::string, std::string> canonical_domain(std::string_view domain) {
  std::string out;
  if (std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out = lower(domain);
  } else {
    // GLib's IDNA conversion takes valid UTF-8 only: other bytes make it
    // write past its own buffers.
    if (!g_utf8_validate(domain.data(), static_cast<gssize>(domain.size()), nullptr))
      return std::unexpected("invalid domain character");
    std::string text(domain);
    GText ascii(g_hostname_to_ascii(text.c_str()));
    if (!ascii) return std::unexpected("invalid international domain name");
    out = lower(ascii.get());
  }
  if (std::ranges::any_of(out, is_forbidden_domain_char)) return std::unexpected("invalid domain character");
  return out;
}

std::expected<Url, std::string> Url::parse(std::string_view input) {
  std::string text = strip_controls(input);
  auto colon = scheme_length(text);
  if (!colon) return std::unexpected("relative URL without a base");
  std::string scheme = lower(std::string_view(text).substr(0, *colon));
  std::string rest = text.substr(*colon + 1);
  bool special = is_special_scheme(scheme);
  if (special) {
    backslashes_to_slashes(rest);
    if (scheme == "file") {
      if (!rest.starts_with("//")) rest = (rest.starts_with("/") ? "//" : "///") + rest;
    } else {
      // "https:example.com" and "https:///example.com" name the host too.
      rest = "//" + rest.substr(std::min(rest.find_first_not_of('/'), rest.size()));
    }
  }
  rest = escape_for_glib(rest);
  std::string full = scheme + ":" + rest;

  GError* raw_error = nullptr;
  UriHolder uri(g_uri_parse(full.c_str(), special ? parse_flags : opaque_parse_flags, &raw_error));
  OwnedGError error(raw_error);
  if (!uri) return std::unexpected(error ? uri_error_text(error.get(), rest) : "invalid URL");

  Url url;
  url.scheme_ = scheme;
  url.username_ = percent_encode(or_empty(g_uri_get_user(uri.get())), EncodeSet::Userinfo);
  url.password_ = percent_encode(or_empty(g_uri_get_password(uri.get())), EncodeSet::Userinfo);
  if (const char* host = g_uri_get_host(uri.get())) {
    std::string raw_host = host;
    if (scheme == "file") {
      if (!raw_host.empty()) {
        auto canonical = special_host(raw_host);
        if (!canonical) return std::unexpected(canonical.error());
        url.host_ = *canonical == "localhost" ? "" : *canonical;
      } else {
        url.host_ = "";
      }
    } else {
      auto canonical = special ? special_host(raw_host) : opaque_host(raw_host);
      if (!canonical) return std::unexpected(canonical.error());
      url.host_ = std::move(*canonical);
    }
  }
  if (int port = g_uri_get_port(uri.get()); port >= 0) {
    if (!url.host_) return std::unexpected("invalid port number");
    if (default_port(scheme) != port) url.port_ = static_cast<std::uint16_t>(port);
  }
  url.path_ = percent_encode(g_uri_get_path(uri.get()), EncodeSet::Path);
  if (special && url.path_.empty()) url.path_ = "/";
  if (const char* query = g_uri_get_query(uri.get()))
    url.query_ = percent_encode(query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  if (const char* fragment = g_uri_get_fragment(uri.get())) url.fragment_ = percent_encode(fragment, EncodeSet::Fragment);
  return url;
}

std::expected<Url, std::string> Url::join(std::string_view input) const {
  std::string reference = strip_controls(input);
  if (auto colon = scheme_length(reference)) {
    // "http:page" against an http address is relative in browsers; any other
    // reference with a scheme stands on its own.
    if (!is_special() || lower(std::string_view(reference).substr(0, *colon)) != scheme_) return parse(reference);
    reference = reference.substr(*colon + 1);
  }
  if (!host_ && !path_.starts_with("/")) {
    // An address like "mailto:x" has no hierarchy to resolve against.
    if (!reference.starts_with("#")) return std::unexpected("relative URL with a cannot-be-a-base base");
    // Read as the parser reads a fragment, so that the address written
    // reads back the same (a stray "%" is escaped there, for one).
    Url url = *this;
    url.fragment_.reset();
    return parse(url.to_string() + reference);
  }
  if (is_special()) backslashes_to_slashes(reference);
  reference = escape_for_glib(reference);

  std::string base_text = to_string();
  GError* raw_error = nullptr;
  const GUriFlags flags = is_special() ? parse_flags : opaque_parse_flags;
  UriHolder base(g_uri_parse(base_text.c_str(), flags, &raw_error));
  UriHolder resolved(base ? g_uri_parse_relative(base.get(), reference.c_str(), flags, &raw_error) : nullptr);
  OwnedGError error(raw_error);
  if (!resolved) return std::unexpected(error ? uri_error_text(error.get(), reference) : "invalid URL");
  // Without a host, a path that came out as "//x" would be written as a
  // host; GLib refuses to write it.
  const char* path = g_uri_get_path(resolved.get());
  if (!g_uri_get_host(resolved.get()) && g_str_has_prefix(path, "//")) return std::unexpected("invalid URL");
  GText written(g_uri_to_string(resolved.get()));
  return parse(written.get());
}

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port(scheme_);
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::origin() const {
  if (!default_port(scheme_) || !host_) return "null";
  std::string out = scheme_ + "://" + *host_;
  if (port_) out += fmt::format(":{}", *port_);
  return out;
}

bool Url::same_origin(const Url& other) const {
  return default_port(scheme_) && host_ && scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

void Url::set_fragment(std::optional<std::string> fragment) {
  if (fragment) fragment = percent_encode(*fragment, EncodeSet::Fragment);
  fragment_ = std::move(fragment);
}

void Url::clear_credentials() {
  username_.clear();
  password_.clear();
}

std::string Url::to_string() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += *host_;
    if (port_) out += fmt::format(":{}", *port_);
  } else if (path_.starts_with("//")) {
    out += "/.";  // keeps the path from reading as an authority
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace shell
