#pragma once
// Absolute addresses as browsers read them: GLib's URI parser for the
// structure, with the browser rules on top (surrounding spaces and control
// characters ignored, tabs and line ends dropped, backslashes as slashes in
// http-like addresses, host names in lower case and IDNA form, IPv4 and IPv6
// hosts in their canonical text, default ports dropped).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Url {
 public:
  // Parses an absolute address. Errors are short texts such as "relative URL
  // without a base", "empty host" or "invalid domain character".
  static std::expected<Url, std::string> parse(std::string_view text);

  // Resolves `reference` (relative or absolute) against this address.
  std::expected<Url, std::string> join(std::string_view reference) const;

  // Lower case, without the ':'.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The host as written out: lower case, IDNA form, IPv6 in brackets. None for
  // addresses without an authority ("mailto:", "about:blank").
  const std::optional<std::string>& host() const { return host_; }
  // Only a port other than the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The explicit port, else the scheme's default (none for unknown schemes).
  std::optional<std::uint16_t> port_or_default() const;
  const std::string& path() const { return path_; }
  // Without the '?' / '#'; none when absent (an empty one is kept).
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // http, https, ws, wss, ftp and file: the schemes with browser-defined
  // structure (hosts, default ports, backslashes as slashes).
  bool is_special() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" for any
  // other scheme, whose origins are opaque.
  std::string origin() const;
  // Same scheme, host and port, for schemes whose origin is not opaque.
  bool same_origin(const Url& other) const;

  void set_fragment(std::optional<std::string> fragment);
  void clear_credentials();

  std::string to_string() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Percent-encoding as browsers apply it to each component: control
// characters, non-ASCII bytes and the component's own set become %XX; an
// existing '%' stays.
enum class EncodeSet { ControlOnly, Fragment, Query, SpecialQuery, Path, Userinfo };
std::string percent_encode(std::string_view text, EncodeSet set);

// The default port of a scheme with one (http 80, https 443, ws 80, wss 443,
// ftp 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

// A domain name (already percent-decoded) in canonical form: lower case, IDNA
// (punycode) for non-ASCII labels. Error "invalid domain character" when it
// holds a character that no host name may hold ('*' is allowed, as in
// browsers).
std::expected<std::string, std::string> canonical_domain(std::string_view domain);

}  // namespace shell
