/*
 * Tests what the user meets when a page load fails: the HTML of the recovery page, the choice of
 * which failures get that page, and the limit on reloads. The page tests build the whole page as
 * one string and cut pieces out of it with between(), so they depend on the exact markup around
 * each piece. The limiter tests hand in made-up time points instead of reading a clock, so nothing
 * sleeps, and the steps of one test share one limiter and build on each other's order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/recovery/load_failure.h"
#include "app/recovery/recovery_page.h"
#include "app/recovery/reload_limiter.h"

namespace orbitdesk {
namespace {

// The text between the first `open` and the next `close` after it; "<none>"
// when either is missing.
std::string between(const std::string& page, const std::string& open, const std::string& close) {
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "<none>";
  // The search for `close` starts behind the whole opening text, so an earlier `close` is passed
  // over. In the page test, "</p>" therefore ends the paragraph asked for and not one before it.
  const std::size_t end = page.find(close, start + open.size());
  if (end == std::string::npos) return "<none>";
  return page.substr(start + open.size(), end - start - open.size());
}

TEST(RecoveryPage, ShowsTitleMessageHostAndRetryButtonInEitherLanguage) {
  struct Case {
    bool chinese;
    std::string title, message, button;
  };
  const std::vector<Case> cases = {
      {false, "Can't open this page", "Check your network, then try again.", "Try Again"},
      {true, "无法打开此页面", "检查网络后再试一次", "重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string page = recovery_page_html("example.com", c.chinese);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(between(page, "<title>", "</title>"), c.title);
    EXPECT_EQ(between(page, "<h1>", "</h1>"), c.title);
    // Opening with "</h1><p>" picks the paragraph that directly follows the heading, which tells
    // it from the host paragraph with its class.
    EXPECT_EQ(between(page, "</h1><p>", "</p>"), c.message);
    EXPECT_EQ(between(page, "<p class=\"host\">", "</p>"), "example.com");
    // The page stands under the address that failed, so a reload tries that
    // address again; nothing else in the page runs.
    EXPECT_EQ(between(page, "<button onclick=\"", "\">"), "location.reload()");
    EXPECT_EQ(between(page, "<button onclick=\"location.reload()\">", "</button>"), c.button);
    EXPECT_EQ(page.find("<script"), std::string::npos);
  }
}

TEST(RecoveryPage, HostIsShownLiterally) {
  // "&amp;" must come out as "&amp;amp;": the host is taken as plain text, so an ampersand that
  // already looks escaped is escaped again. Quotes stay as they are because the host stands
  // between tags, not inside an attribute.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a&b", "a&amp;b"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"</p><img src=x onerror=alert(1)><p>", "&lt;/p&gt;&lt;img src=x onerror=alert(1)&gt;&lt;p&gt;"},
      {"&amp;", "&amp;amp;"},
      {"&lt;", "&amp;lt;"},
      {"say \"hi\"", "say \"hi\""},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"", ""},
  };
  // An empty host still leaves its empty paragraph in the page, which gives the loop below a fixed
  // place to insert each escaped host.
  const std::string plain_page = recovery_page_html("", false);
  for (const auto& [host, shown] : cases) {
    SCOPED_TRACE(host);
    EXPECT_EQ(escape_html_text(host), shown);
    const std::string page = recovery_page_html(host, false);
    EXPECT_EQ(between(page, "<p class=\"host\">", "</p>"), shown);
    // A hostile host adds no markup: the page is the plain one with the
    // escaped host in its place.
    std::string expected = plain_page;
    expected.insert(expected.find("<p class=\"host\">") + std::string_view("<p class=\"host\">").size(), shown);
    EXPECT_EQ(page, expected);
  }
}

TEST(RecoveryPage, WhichLoadFailuresGetThePage) {
  struct Case {
    std::string domain;
    int code;
    std::string address;
    bool left_to_webkit;
  };
  // Domain, code and address count together. Code 302 is left to WebKit under WebKitNetworkError
  // but not under soup-tls-error-quark, and 399 under WebKitNetworkError is left to it only for
  // about:blank.
  const std::vector<Case> cases = {
      {"WebKitNetworkError", 302, "https://example.com/", true},  // cancelled
      {"WebKitNetworkError", 399, "https://example.com/", false},
      {"WebKitNetworkError", 301, "https://example.com/", false},
      {"WebKitPolicyError", 102, "https://example.com/", true},
      {"WebKitPolicyError", 0, "https://example.com/", true},
      {"WebKitPluginError", 204, "https://example.com/", true},
      {"g-io-error-quark", 39, "https://example.com/", false},
      {"soup-tls-error-quark", 302, "https://example.com/", false},
      {"WebKitNetworkError", 399, "about:blank", true},
      {"g-io-error-quark", 1, "ABOUT:blank", false},  // the test is case-sensitive
      {"g-io-error-quark", 1, "data:text/html,x", false},
      {"", 0, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(leaves_failure_to_webkit(c.domain, c.code, c.address), c.left_to_webkit)
        << c.domain << " " << c.code << " " << c.address;
}

TEST(ReloadLimiter, TwoReloadsPerSixtySeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const ReloadLimiter::Clock::time_point start{seconds(1000)};
  struct Step {
    ReloadLimiter::Clock::duration at;
    bool allowed;
  };
  // At 65 s the attempt from 5 s is exactly 60 s old and drops out, leaving only the one from 60
  // s, so there is room for one more. At 400 s both earlier ones are gone, so two pass and the
  // third is refused.
  const std::vector<Step> steps = {
      {seconds(0), true},
      {seconds(5), true},
      {seconds(6), false},                       // third within 60 s
      {seconds(59) + milliseconds(999), false},  // the first is 59 whole seconds old
      {seconds(60), true},                       // the first has aged out
      {seconds(61), false},                      // 5 s and 60 s still count
      {seconds(65), true},                       // refusals did not extend anything
      {seconds(400), true},
      {seconds(400), true},  // the same instant twice
      {seconds(400), false},
  };
  ReloadLimiter limiter;
  for (const Step& step : steps)
    EXPECT_EQ(limiter.try_begin(start + step.at), step.allowed)
        << std::chrono::duration_cast<milliseconds>(step.at).count() << " ms";
  // The two are those let through at 400 s; the refused third was not recorded, and the older ones
  // are no longer counted.
  EXPECT_EQ(limiter.recent_attempts(), 2u);
}

TEST(ReloadLimiter, InstantBeforeTheRecordedOnesCountsAsAgeZero) {
  const ReloadLimiter::Clock::time_point start{std::chrono::seconds(1000)};
  ReloadLimiter limiter;
  EXPECT_TRUE(limiter.try_begin(start));
  EXPECT_TRUE(limiter.try_begin(start));
  // Measured as a plain distance, 120 s would make both recorded attempts look aged out and let
  // this one through. Taken as age zero, they fill the limit.
  EXPECT_FALSE(limiter.try_begin(start - std::chrono::seconds(120)));
}

}  // namespace
}  // namespace orbitdesk
