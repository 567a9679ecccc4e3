/*
 * Checks how URL pattern text is compiled into one pattern per component, which texts are refused
 * and why, and which addresses a compiled pattern matches. Each test walks a table and feeds every
 * row to compile_url_pattern, which yields either a pattern or an error text. The compile table
 * fixes the canonical component forms that the results in the match table build on.
 */
#include "shell/url_pattern.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct CompileCase {
  const char* text;
  const char* protocol;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
};

TEST(ShellUrlPattern, CompilesComponentsInCanonicalForm) {
  // The literal in the last row is split after \xBC because a hex escape would otherwise take in
  // the following "c".
  const CompileCase cases[] = {
      {"https://example.com/*", "https", "example.com", "", "/*", "*", "*"},
      {"HTTPS://Example.COM:443/*", "https", "example.com", "", "/*", "*", "*"},
      {"http://example.com:80/*", "http", "example.com", "", "/*", "*", "*"},
      {"http://example.com:08080/*", "http", "example.com", "8080", "/*", "*", "*"},
      {"http://[\\:\\:1]:8080/*", "http", "[\\:\\:1]", "8080", "/*", "*", "*"},
      {"http://[\\:\\:FFFF]/*", "http", "[\\:\\:ffff]", "", "/*", "*", "*"},
      {"*://*.example.com:*/*", "*", "*.example.com", "*", "/*", "*", "*"},
      {"https://example.com", "https", "example.com", "", "*", "*", "*"},
      {"https://example.com?x", "https", "example.com", "", "/", "x", "*"},
      {"https://example.com/a?b#c", "https", "example.com", "", "/a", "b", "c"},
      {"https://example.com/a#c", "https", "example.com", "", "/a", "", "c"},
      {"https://example.com/a b", "https", "example.com", "", "/a%20b", "*", "*"},
      {"https://example.com/a\\*b", "https", "example.com", "", "/a\\*b", "*", "*"},
      {"https://b\xC3\xBC" "cher.de/*", "https", "xn--bcher-kva.de", "", "/*", "*", "*"},
  };
  for (const auto& c : cases) {
    auto pattern = compile_url_pattern(c.text);
    // Stops the table at a failed compile, since the lines below read the pattern; a wrong
    // component only records a failure and the remaining rows still run.
    ASSERT_TRUE(pattern) << c.text << ": " << pattern.error();
    EXPECT_EQ(pattern->protocol(), c.protocol) << c.text;
    EXPECT_EQ(pattern->hostname(), c.hostname) << c.text;
    EXPECT_EQ(pattern->port(), c.port) << c.text;
    EXPECT_EQ(pattern->pathname(), c.pathname) << c.text;
    EXPECT_EQ(pattern->search(), c.search) << c.text;
    EXPECT_EQ(pattern->hash(), c.hash) << c.text;
  }
}

TEST(ShellUrlPattern, RefusesWhatItCannotCompile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/app/*", "relative"},
      {"example.com/*", "relative"},
      {"http://[::1]:8080/*", "named groups are not supported"},
      {"https://example.com/:id", "named groups are not supported"},
      {"https://example.com/(a|b)", "regular expression groups are not supported"},
      {"https://{www.,}example.com/*", "groups are not supported"},
      {"https://example.com/a+", "modifiers are not supported"},
      {"https://example.com:99999/*", "invalid port number"},
      {"https://example.com:8x/*", "invalid port number"},
      {"https://user@example.com/*", "user names and passwords"},
      {"https://ex ample.com/*", "invalid domain character"},
      // Bytes that are not UTF-8 in a host never reach the IDNA conversion.
      {"*://\xfc\xfc\xfc\xfc*m*/*", "invalid domain character"},
      {"https://\xc3\xa9\xff.example/*", "invalid domain character"},
      {"https://[\\:\\:1\\%]/*", "invalid IPv6 address"},
      {"ht_tp://example.com/*", "invalid scheme character"},
      {"https://example.com/a\\", "lone backslash"},
  };
  for (const auto& [text, error] : cases) {
    auto pattern = compile_url_pattern(text);
    ASSERT_FALSE(pattern) << text;
    // The table holds only a part of each message, so the surrounding wording may vary.
    EXPECT_NE(pattern.error().find(error), std::string::npos) << text << ": " << pattern.error();
  }
}

struct MatchCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(ShellUrlPattern, MatchesAddresses) {
  const MatchCase cases[] = {
      {"https://example.com/*", "https://example.com/", true},
      {"https://example.com/*", "https://EXAMPLE.com:443/a/b?c=d#e", true},
      {"https://example.com/*", "https://user:pw@example.com/", true},
      {"https://example.com/*", "http://example.com/", false},
      {"https://example.com/*", "https://example.com:8443/", false},
      {"https://example.com/*", "https://sub.example.com/", false},
      {"https://example.com/*", "https://example.com.evil.test/", false},
      {"https://example.com/*", "https://example.comx/", false},
      {"https://example.com/*", "not an address", false},
      {"http://localhost:8080/*", "http://localhost:8080/x", true},
      {"http://localhost:8080/*", "http://localhost/x", false},
      {"http://[\\:\\:1]:8080/*", "http://[::1]:8080/x", true},
      {"http://[\\:\\:1]:8080/*", "http://[0:0::1]:8080/", true},
      {"http://[\\:\\:1]:8080/*", "http://[::1]/", false},
      {"http://[\\:\\:1]:8080/*", "http://[::2]:8080/", false},
      {"https://example.com:443/*", "https://example.com/", true},
      {"ftp://files.example.com/*", "ftp://files.example.com:21/x", true},
      {"*://*.example.com/*", "https://a.example.com/", true},
      {"*://*.example.com/*", "ftp://a.b.example.com/", true},
      {"*://*.example.com/*", "https://example.com/", false},
      {"https://example.com/app/*", "https://example.com/app/x", true},
      {"https://example.com/app/*", "https://example.com/other", false},
      {"https://example.com/a\\*b", "https://example.com/a*b", true},
      {"https://example.com/a\\*b", "https://example.com/axxb", false},
      {"https://example.com/a?b", "https://example.com/a?b#anything", true},
      {"https://example.com/a?b", "https://example.com/a?c", false},
      {"https://example.com/a?b#c", "https://example.com/a?b#d", false},
      {"https://example.com", "https://example.com/any/path?q", true},
  };
  for (const auto& c : cases) {
    auto pattern = compile_url_pattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    // matches() takes the raw text, so "not an address" gives false and not an error.
    EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.matches) << c.pattern << " against " << c.url;
  }
}

}  // namespace
}  // namespace shell
