/*
 * Checks what is decided before a web-view window is created: the config object written for the
 * page, the list and order of injected scripts, sizes, title, browser arguments, proxy and data
 * directory. Many cases start from site_window(), change a field or two and compare the result
 * with a literal or a table row. The planning test looks at script names and frames, while a later
 * one pairs each script's text with its plan entry by index. Only the data directory test writes
 * to the disk and changes the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/window/page_script_plan.h"
#include "inject/scripts.h"
#include "app/window/app_window_builder.h"
#include "app/window/window_size.h"
#include "shell/paths.h"

namespace orbitdesk {
namespace {

namespace fs = std::filesystem;

// The common starting point. main_window_object is its exact JSON form, and the minimum-size test
// counts on 1200 x 780, so a change here has to be carried over there.
WindowConfig site_window() {
  WindowConfig window;
  window.url = "https://example.com/";
  window.url_type = "web";
  window.width = 1200;
  window.height = 780;
  window.resizable = true;
  window.site_styles = false;  // the page sees true whatever the document says
  return window;
}

LumoConfig config_with(WindowConfig window) {
  LumoConfig config;
  config.windows.push_back(std::move(window));
  return config;
}

// Keys stand in alphabetical order without spaces. Sizes are doubles and print as 780.0, zoom
// prints as the whole number 100, and an unset title becomes null. A new field in the page's
// object has to be added here at its sorted place.
const std::string main_window_object =
    R"({"activation_shortcut":"","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,)"
    R"("enable_find":false,"enable_wasm":false,"force_internal_navigation":false,"fullscreen":false,)"
    R"("height":780.0,"hide_dock_icon":false,"hide_on_close":false,"hide_title_bar":false,)"
    R"("hide_window_decorations":false,"ignore_certificate_errors":false,"incognito":false,)"
    R"("internal_url_regex":"","maximize":false,"min_height":0.0,"min_width":0.0,"navigation_buttons":false,)"
    R"("new_window":false,"password_autosave":false,"resizable":true,"restore_last_url":true,)"
    R"("site_styles":true,"start_to_tray":false,"title":null,"transparent_title_bar":false,)"
    R"("url":"https://example.com/","url_type":"web","width":1200.0,"zoom":100})";

TEST(PageConfigScript, MainWindowIsCompactSortedJsonWithSiteStylesOn) {
  EXPECT_EQ(page_config_script(site_window(), false), "window.lumoConfig = " + main_window_object);
}

TEST(PageConfigScript, PopupAddsPagePopupInKeyOrder) {
  std::string expected = main_window_object;
  const std::string before = R"("password_autosave")";
  // page_popup sorts before password_autosave (g comes before s), so inserting it ahead of that
  // key gives the expected text.
  expected.insert(expected.find(before), R"("page_popup":true,)");
  EXPECT_EQ(page_config_script(site_window(), true), "window.lumoConfig = " + expected);
}

TEST(PageConfigScript, EscapesTextsAndFallsBackToEmptyObject) {
  WindowConfig window = site_window();
  window.title = "Say \"hi\"\n";
  // In a raw string \n is a backslash and an n: the line break must be escaped in the JSON, not
  // copied.
  EXPECT_NE(page_config_script(window, false).find(R"("title":"Say \"hi\"\n")"), std::string::npos);

  window.title = "bad \xff byte";  // not UTF-8: cannot be written as JSON
  EXPECT_EQ(page_config_script(window, false), "window.lumoConfig = {}");
}

TEST(PageConfigScript, SharedScriptGivesPopupsTheirObjectAndOthersTheirOwn) {
  const std::string shared = shared_page_config_script(site_window());
  const std::string prefix = "window.lumoConfig = ";
  // rfind with position 0 can match only at the start, so this is a prefix check; the substr()
  // calls below cut off the same prefix.
  ASSERT_EQ(shared.rfind(prefix, 0), 0u);
  const std::string popup = page_config_script(site_window(), true).substr(prefix.size());
  const std::string own = page_config_script(site_window(), false).substr(prefix.size());
  // The shared script is a conditional with the popup's object first and the window's own second;
  // the test leaves the condition itself open.
  EXPECT_NE(shared.find(" ? " + popup + " : " + own), std::string::npos) << shared;
}

std::vector<std::string> names_of(const std::vector<PlannedScript>& plan) {
  std::vector<std::string> names;
  for (const auto& script : plan) names.push_back(script.name);
  return names;
}

// The expected list is head, middle, tail, end. enable_find adds find in the middle; a user script
// that mentions __SHELL_API__, even in a comment, adds shell_api_alias before custom, and in a
// local window this takes the place of local_shell_api_alias. custom is planned even without a
// user script.
TEST(PageScriptPlan, OrderFindAndAliasRules) {
  const std::vector<std::string> head = {"page_config", "frame_links", "native_handle", "inject_style"};
  const std::vector<std::string> tail = {"toast", "fullscreen_polyfill", "event", "site_style", "theme_watch"};
  struct Case {
    const char* what;
    std::string url_type;
    bool enable_find;
    std::optional<std::string> user_script;
    std::vector<std::string> middle;  // between head and tail
    std::vector<std::string> end;     // after tail
  };
  const std::vector<Case> cases = {
      {"web, no user script", "web", false, std::nullopt, {}, {"custom"}},
      {"find on", "web", true, std::nullopt, {"find"}, {"custom"}},
      {"local window", "local", false, std::nullopt, {}, {"local_shell_api_alias", "custom"}},
      {"user script names the API", "web", false, "window.__SHELL_API__.invoke('x')", {},
       {"shell_api_alias", "custom"}},
      {"named in a comment, local window: only the plain alias", "local", true, "// uses __SHELL_API__", {"find"},
       {"shell_api_alias", "custom"}},
      {"user script without the name", "web", false, "console.log(1)", {}, {"custom"}},
      {"url_type compared exactly", "Local", false, std::nullopt, {}, {"custom"}},
  };
  for (const auto& c : cases) {
    WindowConfig window = site_window();
    window.url_type = c.url_type;
    window.enable_find = c.enable_find;
    LumoConfig config = config_with(window);
    config.user_script = c.user_script;

    std::vector<std::string> expected = head;
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), c.end.begin(), c.end.end());
    const auto plan = page_script_plan(config);
    EXPECT_EQ(names_of(plan), expected) << c.what;
    // Only page_config and frame_links, at places 0 and 1, are meant for all frames; the others
    // must have the flag off.
    for (std::size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].all_frames, i < 2) << c.what << " " << plan[i].name;
  }
}

// What the alias scripts do in a page is the end-to-end tests' to show; here,
// that the planned one is installed as the build made it.
TEST(PageScripts, ConfigFirstUserScriptLastAliasTexts) {
  LumoConfig config = config_with(site_window());
  config.user_script = "/* __SHELL_API__ */";
  const auto scripts = page_scripts(config, "window.lumoConfig = {}", "proof");
  ASSERT_EQ(scripts.size(), page_script_plan(config).size());
  EXPECT_EQ(scripts.front().source, "window.lumoConfig = {}");
  EXPECT_TRUE(scripts.front().all_frames);
  EXPECT_EQ(scripts.back().source, "/* __SHELL_API__ */");
  EXPECT_FALSE(scripts.back().all_frames);
  EXPECT_EQ(scripts[scripts.size() - 2].source, inject::shell_api_alias.text);

  config.user_script.reset();
  config.windows[0].url_type = "local";
  const auto local = page_scripts(config, "x", "proof");
  EXPECT_EQ(local.back().source, "");  // the empty user script is still installed
  EXPECT_EQ(local[local.size() - 2].source, inject::local_shell_api_alias.text);
}

TEST(PageScripts, TheFrameBridgeAndTheMainScriptShareTheRulesAndOnlyTheBridgeHoldsTheWindowsProof) {
  LumoConfig config = config_with(site_window());
  const auto plan = page_script_plan(config);
  const auto scripts = page_scripts(config, "window.lumoConfig = {}", "0123abcd");
  ASSERT_EQ(scripts.size(), plan.size());
  const std::string link_rules = std::string(*inject_script("link_policy"));
  // plan[i] names the text in scripts[i]; the size check above makes the shared index valid.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const std::string& text = scripts[i].source;
    const bool shares = plan[i].name == "frame_links" || plan[i].name == "event";
    // One function scope: the proof (the bridge's alone), the rules and the script itself.
    EXPECT_EQ(text.starts_with("(function () {\n"), shares) << plan[i].name;
    // Each check compares two truth values, so it also fails if the proof turns up in a script
    // other than frame_links.
    EXPECT_EQ(text.find("0123abcd") != std::string::npos, plan[i].name == "frame_links") << plan[i].name;
    EXPECT_EQ(text.find(link_rules) != std::string::npos, shares) << plan[i].name;
    if (shares) {
      EXPECT_TRUE(text.ends_with(std::string(*inject_script(plan[i].name)) + "\n})();\n")) << plan[i].name;
    }
  }
}

// width and height give the work area in physical pixels; the whole monitor is 30 taller, with the
// work area starting at y = 30. A clamp that used the full size would thus come out wrong in the
// table below.
shell::Monitor monitor(std::uint32_t width, std::uint32_t height, double scale) {
  shell::Monitor m;
  m.size = {width, height + 30};
  m.work_area = {{0, 30}, {width, height}};
  m.scale_factor = scale;
  return m;
}

// The work area is divided by the scale, then 40 is taken from its height: 2732 x 1476 at scale 2
// is 1366 x 738, so 1200 x 780 becomes 1200 x 698. Sizes only shrink. A height of 41 still leaves
// 1, but at 40, at width 0 or without a monitor the wanted size is returned unchanged.
TEST(ClampWindowSize, FitsTheWorkAreaLessFortyPixelsOfHeight) {
  struct Case {
    std::optional<shell::Monitor> monitor;
    double width, height;
  };
  const std::vector<Case> cases = {
      {monitor(1366, 738, 1), 1200, 698},
      {monitor(2732, 1476, 2), 1200, 698},  // physical work area, scale 2
      {monitor(1920, 1040, 1), 1200, 780},
      {monitor(1000, 600, 1), 1000, 560},
      {monitor(1366, 40, 1), 1200, 780},  // too small a height: no clamp at all
      {monitor(1366, 41, 1), 1200, 1},
      {monitor(0, 738, 1), 1200, 780},
      {std::nullopt, 1200, 780},
  };
  for (const auto& c : cases) {
    const auto size = clamp_window_size({1200, 780}, c.monitor);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// Zero means unset. With both unset there is no minimum; with one set, the other comes from the
// window's size, so 0 x 500 gives 1200 x 500.
TEST(MinInnerSize, FallsBackToTheConfiguredSize) {
  struct Case {
    double min_width, min_height;
    std::optional<std::pair<double, double>> expected;
  };
  const std::vector<Case> cases = {
      {0, 0, std::nullopt},
      {0, 500, std::pair{1200.0, 500.0}},
      {800, 0, std::pair{800.0, 780.0}},
      {800, 500, std::pair{800.0, 500.0}},
  };
  for (const auto& c : cases) {
    WindowConfig window = site_window();
    window.min_width = c.min_width;
    window.min_height = c.min_height;
    const auto size = min_inner_size(window);
    ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.min_width << "x" << c.min_height;
    if (size) {
      EXPECT_EQ(std::pair(size->width, size->height), *c.expected);
    }
  }
}

// Only an absent title falls back to the product name, and with neither the result is empty text.
TEST(WindowTitle, ConfiguredTitleElseProductName) {
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> product_name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Docs", "orbitdesk", "Docs"},
      {"", "orbitdesk", ""},  // an empty title stays empty
      {std::nullopt, "orbitdesk", "orbitdesk"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    WindowConfig window = site_window();
    window.title = c.title;
    shell::Config shell_config;
    shell_config.product_name = c.product_name;
    EXPECT_EQ(window_title(window, shell_config), c.expected);
  }
}

TEST(BrowserArgs, AddsCertificateAndWasmFlags) {
  WindowConfig window = site_window();
  EXPECT_EQ(browser_args(window), "--disable-blink-features=AutomationControlled");
  window.ignore_certificate_errors = true;
  window.enable_wasm = true;
  EXPECT_EQ(browser_args(window),
            "--disable-blink-features=AutomationControlled --ignore-certificate-errors "
            "--enable-features=SharedArrayBuffer --enable-unsafe-webgpu");
}

TEST(ProxyFor, OnlyAbsoluteAddresses) {
  struct Case {
    std::string proxy_url;
    bool set;
  };
  const std::vector<Case> cases = {
      {"", false},
      {"127.0.0.1:8080", false},
      {"not a url", false},
      {"http://127.0.0.1:8080", true},
      {"socks5://proxy.example:1080", true},
  };
  for (const auto& c : cases) {
    LumoConfig config = config_with(site_window());
    config.proxy_url = c.proxy_url;
    EXPECT_EQ(proxy_for(config).has_value(), c.set) << c.proxy_url;
  }
}

// The name is lumo without a product name, else the product name; identity_naming puts the
// identifier ahead of both.
TEST(DataDirectory, NameRuleAndCreation) {
  LumoConfig config = config_with(site_window());
  shell::Config shell_config;
  shell_config.identifier = "com.example.app";
  EXPECT_EQ(data_directory_name(config, shell_config), "lumo");
  shell_config.product_name = "orbitdesk";
  EXPECT_EQ(data_directory_name(config, shell_config), "orbitdesk");
  config.identity_naming = true;
  EXPECT_EQ(data_directory_name(config, shell_config), "com.example.app");

  const fs::path home = fs::temp_directory_path() / ("window-builder-test-" + std::to_string(::getpid()));
  fs::remove_all(home);
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied, because setenv() below may invalidate the pointer from getenv().
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  // Built after XDG_CONFIG_HOME is changed, so that the config folder lies under the temporary
  // home and not the user's.
  const shell::PathResolver paths("com.example.app");

  auto created = prepare_data_directory(paths, "orbitdesk");
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(*created, (home / "config" / "orbitdesk").string());
  EXPECT_TRUE(fs::is_directory(*created));
  EXPECT_TRUE(prepare_data_directory(paths, "orbitdesk").has_value());  // reused

  // A regular file where a parent folder is needed makes the creation fail. The file itself can be
  // written because the successful call above has made the config folder.
  std::ofstream(home / "config" / "blocker") << "a file, not a folder";
  auto blocked = prepare_data_directory(paths, "blocker/orbitdesk");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("Can't create dir " + (home / "config" / "blocker" / "orbitdesk").string() +
                                          ": "))
      << blocked.error();

  // Unset and empty are different states, so a variable that was not there is removed.
  if (previous)
    ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(home);
}

}  // namespace
}  // namespace orbitdesk
