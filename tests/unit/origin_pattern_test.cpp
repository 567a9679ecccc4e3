/*
 * Checks how an address becomes a URL pattern that admits its whole origin and nothing else.
 * origin_pattern turns one address into pattern text or an error, and shell::compile_url_pattern
 * then proves that the text matches as meant. configured_origin_patterns applies the same
 * conversion to the windows of a configuration and returns either the full list or the first
 * error.
 */
#include <gtest/gtest.h>

#include "lib/origin_pattern.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

namespace orbitdesk {
namespace {

constexpr const char* not_literal = "Remote IPC requires a literal HTTP or HTTPS origin";
constexpr const char* no_host = "Remote IPC requires a hostname";

TEST(OriginPattern, OneLiteralPatternPerOrigin) {
  struct Case {
    std::string url;
    std::string pattern;
  };
  // A port is dropped only when it is the default of its own scheme: 443 goes from https and 80
  // from http, while https with port 80 keeps it. The colons inside an IPv6 host are escaped
  // because a bare colon starts a named group in the pattern syntax.
  const std::vector<Case> cases = {
      {"https://Example.COM/some/path?q=1#frag", "https://example.com/*"},
      {"https://example.com:443/", "https://example.com/*"},
      {"http://example.com:80/x", "http://example.com/*"},
      {"http://example.com:8080/", "http://example.com:8080/*"},
      {"https://example.com:80/", "https://example.com:80/*"},
      {"http://[::1]:8080/app", "http://[\\:\\:1]:8080/*"},
      {"https://[::1]/", "https://[\\:\\:1]/*"},
      {"http://127.0.0.1:5173/", "http://127.0.0.1:5173/*"},
  };
  for (const auto& c : cases) {
    const auto pattern = origin_pattern(c.url);
    // Must be an ASSERT, as the next line reads the value, which exists only on success.
    ASSERT_TRUE(pattern.has_value()) << c.url << ": " << pattern.error();
    EXPECT_EQ(*pattern, c.pattern) << c.url;
  }
}

TEST(OriginPattern, PatternAdmitsItsOriginOnly) {
  const auto pattern = origin_pattern("http://[::1]:8080/start");
  ASSERT_TRUE(pattern.has_value());
  const auto compiled = shell::compile_url_pattern(*pattern);
  ASSERT_TRUE(compiled.has_value()) << compiled.error();
  EXPECT_TRUE(compiled->matches(std::string_view("http://[::1]:8080/other/page?x=1")));
  EXPECT_FALSE(compiled->matches(std::string_view("http://[::1]:8081/")));
  EXPECT_FALSE(compiled->matches(std::string_view("https://[::1]:8080/")));
}

// A host or path holding a character that means something in the pattern
// syntax still gives a pattern of exactly that origin.
TEST(OriginPattern, SyntaxCharactersOfTheAddressMatchLiterally) {
  struct Case {
    std::string url;
    std::string pattern;
    std::string other_host;  // an address the pattern must not admit
  };
  const std::vector<Case> cases = {
      {"http://a+b.com/", "http://a\\+b.com/*", "http://aab.com/"},
      {"https://a+b+c.example:8443/x", "https://a\\+b\\+c.example:8443/*", "https://ab+c.example:8443/"},
      {"https://plus+.example/", "https://plus\\+.example/*", "https://plus.example/"},
      {"https://example.com/a+b/(c)/{d}/*/:e", "https://example.com/*", "https://example.org/a+b/"},
      {"https://example.com/?q=a+b&x=(1)#:y{z}", "https://example.com/*", "https://www.example.com/"},
  };
  for (const auto& c : cases) {
    const auto pattern = origin_pattern(c.url);
    ASSERT_TRUE(pattern.has_value()) << c.url << ": " << pattern.error();
    EXPECT_EQ(*pattern, c.pattern) << c.url;
    const auto compiled = shell::compile_url_pattern(*pattern);
    ASSERT_TRUE(compiled.has_value()) << *pattern << ": " << compiled.error();
    EXPECT_TRUE(compiled->matches(std::string_view(c.url))) << *pattern << " against " << c.url;
    EXPECT_FALSE(compiled->matches(std::string_view(c.other_host))) << *pattern << " against " << c.other_host;
  }
}

TEST(OriginPattern, RefusesWhatIsNotALiteralWebOrigin) {
  struct Case {
    std::string url;
    std::string error;
  };
  // A wildcard host is refused although it parses, since it would admit more than one origin. The
  // last case takes its expected text from the parser, because origin_pattern passes a parse error
  // on unchanged.
  const std::vector<Case> cases = {
      {"ftp://example.com/file", not_literal},
      {"https://*.example.com/", not_literal},
      {"mailto:someone@example.com", no_host},
      {"about:blank", no_host},
      {"not an address", shell::Url::parse("not an address").error()},
  };
  for (const auto& c : cases) {
    const auto pattern = origin_pattern(c.url);
    // The message is built only when the assertion fails, so *pattern is read only when it holds a
    // value.
    ASSERT_FALSE(pattern.has_value()) << c.url << " gave " << *pattern;
    EXPECT_EQ(pattern.error(), c.error) << c.url;
  }
}

WindowConfig window(std::string url, std::string url_type = "web") {
  WindowConfig config;
  config.url = std::move(url);
  config.url_type = std::move(url_type);
  return config;
}

TEST(ConfiguredOriginPatterns, WebWindowsInOrderWithoutRepeats) {
  LumoConfig config;
  // The third window differs from the first in case and path only, so it yields the same pattern
  // and adds nothing. The local window is skipped.
  config.windows = {window("https://b.example/"), window("index.html", "local"),
                    window("https://B.example/other"), window("http://a.example:8080/")};
  const auto patterns = configured_origin_patterns(config);
  ASSERT_TRUE(patterns.has_value()) << patterns.error();
  EXPECT_EQ(*patterns, (std::vector<std::string>{"https://b.example/*", "http://a.example:8080/*"}));

  // No web window at all is a success with an empty list, not an error.
  config.windows = {window("index.html", "local")};
  EXPECT_EQ(configured_origin_patterns(config), std::vector<std::string>{});
}

TEST(ConfiguredOriginPatterns, FirstFailingWindowEndsTheList) {
  LumoConfig config;
  // The good first window does not save the result, and the ftp error comes back rather than the
  // no_host error of about:blank.
  config.windows = {window("https://ok.example/"), window("ftp://files.example/"), window("about:blank")};
  const auto patterns = configured_origin_patterns(config);
  ASSERT_FALSE(patterns.has_value());
  EXPECT_EQ(patterns.error(), not_literal);
}

}  // namespace
}  // namespace orbitdesk
