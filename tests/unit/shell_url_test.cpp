#include "shell/url.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct ParseCase {
  const char* input;
  const char* written;
};

TEST(ShellUrl, ParsesAndWritesBackInBrowserForm) {
  const ParseCase cases[] = {
      // Scheme and host case, default ports, dot segments.
      {"HTTPS://Example.COM:443/a/./b/../c?x#y", "https://example.com/a/c?x#y"},
      {"http://example.com:80", "http://example.com/"},
      {"http://example.com:8080/p", "http://example.com:8080/p"},
      {"ftp://files.example.com:21/x", "ftp://files.example.com/x"},
      {"ftp://files.example.com:2121/x", "ftp://files.example.com:2121/x"},
      {"wss://chat.example.com:443/", "wss://chat.example.com/"},
      // Surrounding controls and spaces ignored, tabs and line ends dropped.
      {" \t\x01https://exa\nmple.com/a\tb\r\n ", "https://example.com/ab"},
      // IPv6 and IPv4 in canonical form.
      {"http://[0:0::1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[::FFFF:1.2.3.4]/", "http://[::ffff:102:304]/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      // International names in their ASCII form.
      {"https://BÜCHER.de/", "https://xn--bcher-kva.de/"},
      // Backslashes and missing slashes in http-like addresses.
      {"https:\\\\example.com\\a\\b?x\\y", "https://example.com/a/b?x\\y"},
      {"https:example.com", "https://example.com/"},
      // Percent-encoding of each component; a lone '%' is escaped.
      {"http://h/a b\"<>`{}?q r'#f g`", "http://h/a%20b%22%3C%3E%60%7B%7D?q%20r%27#f%20g%60"},
      {"http://h/100%", "http://h/100%25"},
      {"http://h/caf\xC3\xA9", "http://h/caf%C3%A9"},
      {"http://u:p@h/", "http://u:p@h/"},
      {"http://h?", "http://h/?"},
      // Other schemes: opaque hosts keep their case; no host at all.
      {"appasset://localhost/index.html", "appasset://localhost/index.html"},
      {"appasset://LocalHost/x", "appasset://LocalHost/x"},
      {"irr://%41%%44/t", "irr://A%25D/t"},  // decoded once, and stable from then on
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"about:blank", "about:blank"},
      {"file:///etc/hosts", "file:///etc/hosts"},
      {"file://localhost/etc/hosts", "file:///etc/hosts"},
      // '*' is a valid domain character for browsers; origin rules refuse it elsewhere.
      {"http://*.example.com/", "http://*.example.com/"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->to_string(), c.written) << c.input;
    auto again = Url::parse(url->to_string());
    ASSERT_TRUE(again) << c.written;
    EXPECT_EQ(*again, *url) << "not stable: " << c.written;
  }
}

TEST(ShellUrl, Components) {
  auto url = Url::parse("https://User:Pw@Example.com:8443/p/q?a=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "User");
  EXPECT_EQ(url->password(), "Pw");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/p/q");
  EXPECT_EQ(url->query(), "a=1");
  EXPECT_EQ(url->fragment(), "top");

  auto ipv6 = Url::parse("http://[::1]/");
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(ipv6->host(), "[::1]");
  EXPECT_EQ(ipv6->port(), std::nullopt);
  EXPECT_EQ(ipv6->port_or_default(), 80);

  auto mail = Url::parse("mailto:x@example.com");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->host(), std::nullopt);
  EXPECT_EQ(mail->path(), "x@example.com");
  EXPECT_EQ(mail->query(), std::nullopt);
}

TEST(ShellUrl, RefusesWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"/path/only", "relative URL without a base"},
      {"example.com/x", "relative URL without a base"},
      {"1http://example.com/", "relative URL without a base"},
      {"http://", "empty host"},
      {"https://:443/", "empty host"},
      {"http://exa mple.com/", "invalid domain character"},
      {"http://a%2Fb/", "invalid domain character"},
      {"http://a^b/", "invalid domain character"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[fe80::1%25eth0]/", "invalid IPv6 address"},
      {"http://[1:2:3]/", "invalid IPv6 address"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://h:99999/", "invalid port number"},
      {"http://h:8o/", "invalid port number"},
  };
  for (const auto& [input, error] : cases) {
    auto url = Url::parse(input);
    ASSERT_FALSE(url) << input << " parsed as " << url->to_string();
    EXPECT_EQ(url.error(), error) << input;
  }

  // A NUL byte must not cut the address short and so change its host.
  using namespace std::string_view_literals;
  EXPECT_EQ(Url::parse("https://good.example\0.evil.test/"sv).error(), "invalid domain character");
  EXPECT_EQ(Url::parse("https://h/a\0b"sv).value_or(Url()).to_string(), "https://h/a%00b");
}

TEST(ShellUrl, JoinsReferencesAsBrowsersDo) {
  auto base = Url::parse("http://h/a/b?q#f");
  ASSERT_TRUE(base);
  const ParseCase cases[] = {
      {"", "http://h/a/b?q"},
      {"c", "http://h/a/c"},
      {"../c", "http://h/c"},
      {"/x/../y", "http://h/y"},
      {"//Other.example/x", "http://other.example/x"},
      {"///other.example/x", "http://other.example/x"},
      {"?z", "http://h/a/b?z"},
      {"#z", "http://h/a/b?q#z"},
      {"\\x\\y", "http://h/x/y"},
      {"http:c", "http://h/a/c"},
      {" c\n", "http://h/a/c"},
      {"https://Z.example:443/", "https://z.example/"},
      {"mailto:x@y", "mailto:x@y"},
  };
  for (const auto& c : cases) {
    auto joined = base->join(c.input);
    ASSERT_TRUE(joined) << c.input << ": " << joined.error();
    EXPECT_EQ(joined->to_string(), c.written) << c.input;
  }

  EXPECT_EQ(base->join("http://exa mple/").error(), "invalid domain character");

  auto opaque = Url::parse("mailto:x@example.com");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->join("y"));
  auto with_fragment = opaque->join("#f");
  ASSERT_TRUE(with_fragment);
  EXPECT_EQ(with_fragment->to_string(), "mailto:x@example.com#f");
  // A fragment joined onto such an address is written as the parser writes
  // it: a stray "%" escaped, so the joined address reads back the same.
  for (const char* fragment : {"#%z", "#a%", "#%4", "#%41%"}) {
    auto joined = opaque->join(fragment);
    ASSERT_TRUE(joined) << fragment;
    EXPECT_EQ(joined->to_string(), Url::parse(std::string("mailto:x@example.com") + fragment)->to_string());
  }

  // Without a host, a path that resolves to "//x" would read back as a host:
  // GLib declines to write it, and the join is refused instead of misread.
  auto hostless = Url::parse("z:/a");
  ASSERT_TRUE(hostless);
  for (const char* reference : {"/..//x", "..//x"}) EXPECT_EQ(hostless->join(reference).error(), "invalid URL");
  auto dotted = Url::parse("z:/..//x");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(dotted->join("").error(), "invalid URL");
}

TEST(ShellUrl, OriginsAndReferrerTrimming) {
  auto page = Url::parse("https://user:pw@Example.com:443/a?b#c");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->origin(), "https://example.com");
  EXPECT_TRUE(page->same_origin(*Url::parse("https://example.com/other")));
  EXPECT_FALSE(page->same_origin(*Url::parse("http://example.com/a")));
  EXPECT_FALSE(page->same_origin(*Url::parse("https://example.com:8443/a")));
  EXPECT_FALSE(page->same_origin(*Url::parse("https://www.example.com/a")));
  EXPECT_EQ(Url::parse("http://[::1]:8080/x")->origin(), "http://[::1]:8080");
  EXPECT_EQ(Url::parse("appasset://localhost/")->origin(), "null");
  EXPECT_FALSE(Url::parse("appasset://localhost/a")->same_origin(*Url::parse("appasset://localhost/b")));

  page->clear_credentials();
  page->set_fragment(std::nullopt);
  EXPECT_EQ(page->to_string(), "https://example.com/a?b");
}

}  // namespace
}  // namespace shell
