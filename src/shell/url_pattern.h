#pragma once
// URL patterns in the constructor-string syntax of the WHATWG URL Pattern
// standard, the part an origin list needs: "https://example.com/*",
// "http://[\:\:1]:8080/*", "*://*.example.com/*". Each component is literal
// text with '*' wildcards; a backslash makes the next character literal
// (inside a host name, "\:" is a colon). Named groups (":id"), regular
// expression groups ("(...)"), "{...}" groups and modifiers are refused with
// an error naming them.
#include <expected>
#include <string>
#include <string_view>

#include "shell/url.h"
#include "shell/wildcard.h"

namespace shell {

class UrlPattern {
 public:
  // Compares protocol, host name, port (default ports count as none),
  // path, query and fragment; user name and password are not part of a
  // pattern and match anything.
  bool matches(const Url& url) const;
  // False when `url` does not parse as an absolute address.
  bool matches(std::string_view url) const;

  // The components in canonical pattern form ("*" matches anything).
  std::string protocol() const;
  std::string hostname() const;
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

 private:
  friend std::expected<UrlPattern, std::string> compile_url_pattern(std::string_view text);

// `text` with a backslash before every character that has a meaning in the
// pattern syntax, so that it stands for itself in a pattern component.
std::string escape_pattern_text(std::string_view text);

  WildcardPattern protocol_;
  WildcardPattern hostname_;
  WildcardPattern port_;
  WildcardPattern pathname_;
  WildcardPattern search_;
  WildcardPattern hash_;
};

// Compiles an absolute pattern (a relative one has no base here). Components
// that the text leaves out after its path (search, hash) match anything; a
// pattern that names a host but no port matches only the default port.
std::expected<UrlPattern, std::string> compile_url_pattern(std::string_view text);

// `text` with a backslash before every character that has a meaning in the
// pattern syntax, so that it stands for itself in a pattern component.
std::string escape_pattern_text(std::string_view text);

}  // namespace shell
