#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/recovery/load_failure.h"
#include "app/recovery/recovery_page.h"
#include "app/recovery/reload_limiter.h"

namespace orbitdesk {
namespace {

TEST(RecoveryPage, EnglishPageIsExact) {
  const std::string expected =
      "<!doctype html><html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Can't open this page</title><style>\n"
      "html,body{height:100%;margin:0}\n"
      "body{display:flex;align-items:center;justify-content:center;font:14px/1.5 system-ui,-apple-system,"
      "\"Segoe UI\",\"Noto Sans CJK SC\",sans-serif;background:#fff;color:#1d1d1f}\n"
      "main{text-align:center;padding:24px;max-width:420px}\n"
      "h1{font-size:20px;font-weight:600;margin:0 0 6px}\n"
      "p{margin:0;color:#6e6e73}\n"
      ".host{margin-top:2px;word-break:break-all}\n"
      "button{margin-top:20px;font:inherit;padding:7px 18px;border-radius:8px;border:0;background:#1d1d1f;"
      "color:#fff;cursor:pointer}\n"
      "@media (prefers-color-scheme:dark){body{background:#1c1c1e;color:#f5f5f7}p{color:#98989d}"
      "button{background:#f5f5f7;color:#1c1c1e}}\n"
      "</style></head><body><main><h1>Can't open this page</h1><p>Check your network, then try again.</p>"
      "<p class=\"host\">example.com</p><button onclick=\"location.reload()\">Try Again</button></main></body></html>";
  EXPECT_EQ(recovery_page_html("example.com", false), expected);
}

TEST(RecoveryPage, ChinesePageTexts) {
  std::string page = recovery_page_html("", true);
  EXPECT_NE(page.find("<title>无法打开此页面</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>无法打开此页面</h1><p>检查网络后再试一次</p><p class=\"host\"></p>"
                      "<button onclick=\"location.reload()\">重试</button>"),
            std::string::npos);
}

TEST(RecoveryPage, HostIsShownLiterally) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a&b", "a&amp;b"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"&amp;", "&amp;amp;"},
      {"&lt;", "&amp;lt;"},
      {"say \"hi\"", "say \"hi\""},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
  };
  for (const auto& [host, shown] : cases) {
    EXPECT_EQ(escape_html_text(host), shown);
    EXPECT_NE(recovery_page_html(host, false).find("<p class=\"host\">" + shown + "</p>"), std::string::npos) << host;
  }
}

TEST(RecoveryPage, WhichLoadFailuresGetThePage) {
  struct Case {
    std::string domain;
    int code;
    std::string address;
    bool left_to_webkit;
  };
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
  EXPECT_EQ(limiter.recent_attempts(), 2u);
}

TEST(ReloadLimiter, InstantBeforeTheRecordedOnesCountsAsAgeZero) {
  const ReloadLimiter::Clock::time_point start{std::chrono::seconds(1000)};
  ReloadLimiter limiter;
  EXPECT_TRUE(limiter.try_begin(start));
  EXPECT_TRUE(limiter.try_begin(start));
  EXPECT_FALSE(limiter.try_begin(start - std::chrono::seconds(120)));
}

}  // namespace
}  // namespace orbitdesk
