/*
 * Tests how JSON text becomes a `LumoConfig`, and what error comes back when it can't. Small
 * builders turn lists of raw key and value pairs into whole documents, so a test states only where
 * its document departs from the minimal accepted one. The text goes through `parse_app_config`,
 * and the tests look either at the fields of the result or at the message, line and column of its
 * `ConfigError`. A few tests call the record readers and key matchers directly, and the last one
 * reads the `lumo.json` kept in the source tree. Tests share no state; they depend only on the
 * builders and on the declared order of the fields, which the array form of a record uses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "config/config_token_reader.h"
#include "config/lumo_config.h"
#include "config/lumo_config_reader.h"

#include "file_text.h"

namespace orbitdesk {
namespace {

// ---------------------------------------------------------------------------
// Document builders

using Members = std::vector<std::pair<std::string, std::string>>;  // key, raw JSON value

// The 16 window keys without a default, so an object made of these alone is accepted. A new
// required field must be added here, or nearly all documents in these tests fail with a missing
// field. The values are raw JSON, which is why texts carry their own quotes while numbers and
// switches don't. A vector of pairs is used rather than a map because tests rely on member order
// and on repeated keys.
Members required_window_members() {
  return {
      {"url", R"("https://site.example/")"},
      {"hide_title_bar", "false"},
      {"fullscreen", "false"},
      {"maximize", "false"},
      {"width", "1200"},
      {"height", "780"},
      {"resizable", "true"},
      {"url_type", R"("web")"},
      {"always_on_top", "false"},
      {"dark_mode", "false"},
      {"disabled_web_shortcuts", "false"},
      {"activation_shortcut", R"("")"},
      {"hide_on_close", "false"},
      {"incognito", "false"},
      {"enable_wasm", "false"},
      {"start_to_tray", "false"},
  };
}

// The five top-level keys that have no default. `windows` is pasted in as raw JSON, so the caller
// supplies the brackets: "[]" gives a document without windows.
Members required_lumo_members(const std::string& windows) {
  return {
      {"windows", windows},
      {"user_agent", R"({"macos":"mac","linux":"lin","windows":"win"})"},
      {"system_tray", R"({"macos":false,"linux":true,"windows":false})"},
      {"system_tray_path", R"("png/icon.png")"},
      {"proxy_url", R"("")"},
  };
}

// Writes the members in the order given, without escaping or checking keys and values. That lets
// tests write repeated keys, escaped keys and broken values. The members {"a","1"} and {"b","2"}
// give {"a":1,"b":2}.
std::string object_text(const Members& members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    // The text starts as the single character "{", so a size above 1 means that a member has
    // already been written and a comma is due.
    if (text.size() > 1) text += ",";
    text += "\"" + key + "\":" + value;
  }
  return text + "}";
}

// Takes the members by value, so the caller's list stays as it was. Each member whose key is
// listed goes, and listed keys that aren't present have no effect.
Members without(Members members, const std::vector<std::string>& keys) {
  std::erase_if(members, [&](const auto& member) { return std::ranges::find(keys, member.first) != keys.end(); });
  return members;
}

// Appends and never replaces. Adding a key that is already there yields a duplicate, which the
// reader rejects, so a value is changed with `with(without(members, {"width"}), {{"width",
// "-5"}})`. The changed member then stands last in the object, which matters where a test depends
// on which error comes first.
Members with(Members members, const Members& more) {
  members.insert(members.end(), more.begin(), more.end());
  return members;
}

// A document whose only window is `window` (raw JSON), plus `more` LumoConfig members.
std::string document_with_window(const std::string& window, const Members& more = {}) {
  return object_text(with(required_lumo_members("[" + window + "]"), more));
}

// A document whose only window has the required keys plus `more`.
std::string document_with_window_members(const Members& more) {
  // The additions follow the 16 required members, so this suits keys with a default and unknown
  // keys. Passing a required key such as `url` repeats it; the duplicate cases use exactly that.
  return document_with_window(object_text(with(required_window_members(), more)));
}

// Leaves the window list empty, so that nothing but top-level members can decide the outcome.
std::string document_with_lumo_members(const Members& more) {
  return object_text(with(required_lumo_members("[]"), more));
}

// The 32 WindowConfig values in declared order, none of them the default.
std::vector<std::string> window_array_elements() {
  // The position of a value is the field's index in the array form and must match what
  // `match_window_config_key` returns: `title` is element 18, `start_to_tray` 21 and `zoom` 28. A
  // field inserted in the middle shifts these, along with the lengths used in the array tests.
  return {R"("https://a.example/")",
          "true",
          "true",
          "true",
          "true",
          "true",
          "800",
          "600",
          "false",
          R"("local")",
          "true",
          "true",
          "true",
          R"("Ctrl+Shift+L")",
          "true",
          "true",
          "false",
          "true",
          R"("T")",
          "true",
          "true",
          "true",
          "true",
          R"("^x")",
          "true",
          "true",
          "true",
          "false",
          "150",
          "300",
          "200.5",
          "true"};
}

// Writes the first `count` values as a JSON array. A count of 0 gives "[]", and 22 stops right
// after `start_to_tray`, the last field without a default.
std::string window_array(std::size_t count) {
  const auto elements = window_array_elements();
  std::string text = "[";
  for (std::size_t index = 0; index < count; ++index) {
    if (index > 0) text += ",";
    // Past the 32 known values the array is padded with "false", so a count of 33 makes an array
    // that is one element too long but otherwise valid.
    text += index < elements.size() ? elements[index] : "false";
  }
  return text + "]";
}

// Lets a test check the fields of a window in one expression. When the document is rejected or has
// no windows, it returns a default `WindowConfig`, so the caller's later expectations still run
// and may fail as well; the rejection itself is recorded here with the document's text.
WindowConfig read_first_window(const std::string& document) {
  auto config = parse_app_config(document);
  // `EXPECT_TRUE` rather than `ASSERT_TRUE`, because the fatal form returns without a value and so
  // can't be used in a function that returns a `WindowConfig`.
  EXPECT_TRUE(config.has_value()) << (config ? "" : config.error().to_string()) << "\n" << document;
  if (!config || config->windows.empty()) return {};
  return config->windows[0];
}

// ---------------------------------------------------------------------------
// Accepted documents

TEST(LumoConfigReader, WindowWithRequiredKeysOnlyTakesEveryDefault) {
  // The document holds only the 16 required keys, so the fields checked from
  // `transparent_title_bar` on come from defaults. Most switches default to off, but
  // `restore_last_url` and `site_styles` default to on and `zoom` to 100.
  const WindowConfig window = read_first_window(document_with_window(object_text(required_window_members())));
  EXPECT_EQ(window.url, "https://site.example/");
  EXPECT_EQ(window.url_type, "web");
  EXPECT_EQ(window.width, 1200.0);
  EXPECT_EQ(window.height, 780.0);
  EXPECT_TRUE(window.resizable);
  EXPECT_FALSE(window.transparent_title_bar);
  EXPECT_FALSE(window.hide_window_decorations);
  EXPECT_TRUE(window.restore_last_url);
  EXPECT_FALSE(window.password_autosave);
  EXPECT_EQ(window.title, std::nullopt);
  EXPECT_FALSE(window.new_window);
  EXPECT_FALSE(window.force_internal_navigation);
  EXPECT_EQ(window.internal_url_regex, "");
  EXPECT_FALSE(window.enable_find);
  EXPECT_FALSE(window.navigation_buttons);
  EXPECT_FALSE(window.hide_dock_icon);
  EXPECT_TRUE(window.site_styles);
  EXPECT_EQ(window.zoom, 100u);
  EXPECT_EQ(window.min_width, 0.0);
  EXPECT_EQ(window.min_height, 0.0);
  EXPECT_FALSE(window.ignore_certificate_errors);
}

TEST(LumoConfigReader, LumoConfigWithRequiredKeysOnlyTakesEveryDefault) {
  auto config = parse_app_config(document_with_lumo_members({}));
  // GoogleTest evaluates the streamed part only when the check fails, so `error()` isn't called on
  // a result that holds a value. The same pattern recurs in the tests below.
  ASSERT_TRUE(config.has_value()) << config.error().to_string();
  EXPECT_TRUE(config->windows.empty());
  // `PlatformSpecific` lists its values in the order macos, linux, windows, whatever order the
  // keys have in the document.
  EXPECT_EQ(config->user_agent, (PlatformSpecific<std::string>{"mac", "lin", "win"}));
  EXPECT_EQ(config->system_tray, (PlatformSpecific<bool>{false, true, false}));
  EXPECT_EQ(config->system_tray_path, "png/icon.png");
  EXPECT_EQ(config->proxy_url, "");
  EXPECT_EQ(config->download_dir, "");
  EXPECT_FALSE(config->basic_auth);
  EXPECT_FALSE(config->multi_instance);
  EXPECT_FALSE(config->multi_window);
  EXPECT_FALSE(config->launch_at_login);
  EXPECT_TRUE(config->content_blocking.empty());
  // `user_script` and `identity_naming` have no key in the document, as
  // `KeyMatchersFollowDeclaredOrder` shows, so these are the values they have after any parse that
  // sets nothing else.
  EXPECT_EQ(config->user_script, std::nullopt);
  EXPECT_FALSE(config->identity_naming);
}

TEST(LumoConfigReader, EveryLumoConfigKeyIsRead) {
  // Each value differs from its default, so a key that was matched but not stored would show up as
  // a failed check.
  auto config = parse_app_config(document_with_lumo_members({
      {"download_dir", R"("/tmp/dl")"},
      {"basic_auth", "true"},
      {"multi_instance", "true"},
      {"multi_window", "true"},
      {"launch_at_login", "true"},
      {"content_blocking", R"(["ads.example", ""])"},
  }));
  ASSERT_TRUE(config.has_value()) << config.error().to_string();
  EXPECT_EQ(config->download_dir, "/tmp/dl");
  EXPECT_TRUE(config->basic_auth);
  EXPECT_TRUE(config->multi_instance);
  EXPECT_TRUE(config->multi_window);
  EXPECT_TRUE(config->launch_at_login);
  EXPECT_EQ(config->content_blocking, (std::vector<std::string>{"ads.example", ""}));
}

TEST(LumoConfigReader, TitleAbsentOrNullIsNothingAndEmptyIsATitle) {
  EXPECT_EQ(read_first_window(document_with_window_members({})).title, std::nullopt);
  EXPECT_EQ(read_first_window(document_with_window_members({{"title", "null"}})).title, std::nullopt);
  EXPECT_EQ(read_first_window(document_with_window_members({{"title", R"("")"}})).title,
            std::optional<std::string>(""));
  EXPECT_EQ(read_first_window(document_with_window_members({{"title", R"("Wiki \"x\" \u00e9")"}})).title,
            std::optional<std::string>("Wiki \"x\" \xC3\xA9"));
}

TEST(LumoConfigReader, ZoomBounds) {
  // 4294967295 is 2^32 - 1, the largest value a 32-bit unsigned field holds. One more is rejected
  // in `reject_cases`, so the limit is pinned from both sides. Zero is accepted too: no range
  // beyond that of the type is enforced.
  EXPECT_EQ(read_first_window(document_with_window_members({{"zoom", "4294967295"}})).zoom, 4294967295u);
  EXPECT_EQ(read_first_window(document_with_window_members({{"zoom", "0"}})).zoom, 0u);
  EXPECT_EQ(read_first_window(document_with_window_members({{"zoom", "125"}})).zoom, 125u);
}

TEST(LumoConfigReader, NumbersAreFloats) {
  // Whole numbers are valid for these fields even outside the 64-bit integer range:
  // 18446744073709551616 is 2^64, and -9223372036854775809 is one below the smallest signed 64-bit
  // value. Both must end up as the nearest double rather than fail as integers. The comparison is
  // exact, so the parsed value has to be the same double as the C++ literal.
  const std::vector<std::pair<std::string, double>> cases = {
      {"-5", -5.0},
      {"1e3", 1000.0},
      {"1.5", 1.5},
      {"2E-1", 0.2},
      {"0", 0.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775809.0},
  };
  for (const auto& [written, value] : cases) {
    SCOPED_TRACE(written);
    const WindowConfig window =
        read_first_window(document_with_window_members({{"min_width", written}, {"min_height", written}}));
    EXPECT_EQ(window.min_width, value);
    EXPECT_EQ(window.min_height, value);
  }
  // `width` is a required key and already in the list, so it has to be removed before it is given
  // a new value; appending alone would end in a duplicate field error.
  const std::string document =
      document_with_window(object_text(with(without(required_window_members(), {"width"}), {{"width", "-5"}})));
  EXPECT_EQ(read_first_window(document).width, -5.0);
}

TEST(LumoConfigReader, EveryWindowKeyIsRead) {
  // The 16 keys left out of `required_window_members`, each with a value other than its default.
  // `restore_last_url` and `site_styles` are therefore false here, while the other switches are
  // true.
  const WindowConfig window = read_first_window(document_with_window_members({
      {"transparent_title_bar", "true"},
      {"hide_window_decorations", "true"},
      {"restore_last_url", "false"},
      {"password_autosave", "true"},
      {"title", R"("Title")"},
      {"new_window", "true"},
      {"force_internal_navigation", "true"},
      {"internal_url_regex", R"("^https://")"},
      {"enable_find", "true"},
      {"navigation_buttons", "true"},
      {"hide_dock_icon", "true"},
      {"site_styles", "false"},
      {"zoom", "90"},
      {"min_width", "400"},
      {"min_height", "300"},
      {"ignore_certificate_errors", "true"},
  }));
  EXPECT_TRUE(window.transparent_title_bar);
  EXPECT_TRUE(window.hide_window_decorations);
  EXPECT_FALSE(window.restore_last_url);
  EXPECT_TRUE(window.password_autosave);
  EXPECT_EQ(window.title, std::optional<std::string>("Title"));
  EXPECT_TRUE(window.new_window);
  EXPECT_TRUE(window.force_internal_navigation);
  EXPECT_EQ(window.internal_url_regex, "^https://");
  EXPECT_TRUE(window.enable_find);
  EXPECT_TRUE(window.navigation_buttons);
  EXPECT_TRUE(window.hide_dock_icon);
  EXPECT_FALSE(window.site_styles);
  EXPECT_EQ(window.zoom, 90u);
  EXPECT_EQ(window.min_width, 400.0);
  EXPECT_EQ(window.min_height, 300.0);
  EXPECT_TRUE(window.ignore_certificate_errors);
}

TEST(LumoConfigReader, UnknownKeysAreSkippedAnyNumberOfTimes) {
  // Repeating an unknown key is no error, unlike repeating a known one. Its value may have any
  // shape and nesting, but it still has to be valid JSON: the case "malformed unknown value" is
  // rejected although nobody reads the value.
  auto config = parse_app_config(document_with_lumo_members({
      {"inject", "[]"},
      {"inject", R"([1, {"a": [null, true, -2.5e3, "x"]}, {}])"},
      {"URL", "null"},
  }));
  ASSERT_TRUE(config.has_value()) << config.error().to_string();

  // Inside a window too, with "URL" next to `url`.
  const WindowConfig window = read_first_window(
      document_with_window_members({{"URL", R"("https://other.example/")"}, {"inject", "{}"}, {"inject", "0"}}));
  EXPECT_EQ(window.url, "https://site.example/");
}

TEST(LumoConfigReader, KeysAreComparedAfterEscapesAreDecoded) {
  const std::string document = document_with_window(
      object_text(with(without(required_window_members(), {"url"}), {{"\\u0075rl", R"("https://e.example/")"}})));
  EXPECT_EQ(read_first_window(document).url, "https://e.example/");
}

TEST(LumoConfigReader, SeveralWindowsKeepTheirOrder) {
  const std::string first = object_text(required_window_members());
  // The two windows differ only in `url`, which is enough to tell them apart by index.
  const std::string second = object_text(with(without(required_window_members(), {"url"}), {{"url", R"("b")"}}));
  auto config = parse_app_config(object_text(required_lumo_members("[" + first + "," + second + "]")));
  ASSERT_TRUE(config.has_value()) << config.error().to_string();
  ASSERT_EQ(config->windows.size(), 2u);
  EXPECT_EQ(config->windows[0].url, "https://site.example/");
  EXPECT_EQ(config->windows[1].url, "b");
}

TEST(LumoConfigReader, WhitespaceAroundTheDocumentIsAccepted) {
  const std::string document = document_with_lumo_members({});
  // Space, tab, carriage return and line feed are the four whitespace characters JSON allows.
  // Anything else after the closing brace counts as trailing characters.
  EXPECT_TRUE(parse_app_config(" \t\r\n" + document + "\n\n  \t\r\n").has_value());
}

TEST(LumoConfigReader, WindowArrayFormWithAllElements) {
  // A record may be written as an array, with its fields identified by position alone. As the
  // array holds no default values, a field that was skipped or defaulted would be noticed here.
  const WindowConfig window = read_first_window(document_with_window(window_array(32)));
  EXPECT_EQ(window.url, "https://a.example/");
  EXPECT_TRUE(window.hide_title_bar);
  EXPECT_TRUE(window.transparent_title_bar);
  EXPECT_TRUE(window.hide_window_decorations);
  EXPECT_TRUE(window.fullscreen);
  EXPECT_TRUE(window.maximize);
  EXPECT_EQ(window.width, 800.0);
  EXPECT_EQ(window.height, 600.0);
  EXPECT_FALSE(window.resizable);
  EXPECT_EQ(window.url_type, "local");
  EXPECT_TRUE(window.always_on_top);
  EXPECT_TRUE(window.dark_mode);
  EXPECT_TRUE(window.disabled_web_shortcuts);
  EXPECT_EQ(window.activation_shortcut, "Ctrl+Shift+L");
  EXPECT_TRUE(window.hide_on_close);
  EXPECT_TRUE(window.incognito);
  EXPECT_FALSE(window.restore_last_url);
  EXPECT_TRUE(window.password_autosave);
  EXPECT_EQ(window.title, std::optional<std::string>("T"));
  EXPECT_TRUE(window.enable_wasm);
  EXPECT_TRUE(window.new_window);
  EXPECT_TRUE(window.start_to_tray);
  EXPECT_TRUE(window.force_internal_navigation);
  EXPECT_EQ(window.internal_url_regex, "^x");
  EXPECT_TRUE(window.enable_find);
  EXPECT_TRUE(window.navigation_buttons);
  EXPECT_TRUE(window.hide_dock_icon);
  EXPECT_FALSE(window.site_styles);
  EXPECT_EQ(window.zoom, 150u);
  EXPECT_EQ(window.min_width, 300.0);
  EXPECT_EQ(window.min_height, 200.5);
  EXPECT_TRUE(window.ignore_certificate_errors);
}

TEST(LumoConfigReader, WindowArrayFormOf22ElementsDefaultsTheRest) {
  // 22 is the shortest length accepted for a window, because elements 22 to 31 all have defaults.
  // With 21 elements `start_to_tray` is missing and the array is rejected.
  const WindowConfig window = read_first_window(document_with_window(window_array(22)));
  EXPECT_TRUE(window.start_to_tray);  // element 21, the last required one
  EXPECT_FALSE(window.force_internal_navigation);
  EXPECT_EQ(window.internal_url_regex, "");
  EXPECT_FALSE(window.enable_find);
  EXPECT_FALSE(window.navigation_buttons);
  EXPECT_FALSE(window.hide_dock_icon);
  EXPECT_TRUE(window.site_styles);
  EXPECT_EQ(window.zoom, 100u);
  EXPECT_EQ(window.min_width, 0.0);
  EXPECT_EQ(window.min_height, 0.0);
  EXPECT_FALSE(window.ignore_certificate_errors);
}

TEST(LumoConfigReader, WindowArrayFormTitleNullIsNothing) {
  auto elements = window_array_elements();
  // Index 18 is `title`, the element that may be null. In the array form it can't simply be left
  // out, because required elements follow it.
  elements[18] = "null";
  std::string array = "[";
  // 22 elements are enough to reach the last required one; the comma is written before each
  // element but the first.
  for (std::size_t index = 0; index < 22; ++index) array += (index ? "," : "") + elements[index];
  array += "]";
  EXPECT_EQ(read_first_window(document_with_window(array)).title, std::nullopt);
}

TEST(LumoConfigReader, AcceptedArrayLengths) {
  const std::string user_agents = R"(["m","l","w"])";
  const std::string trays = "[true,false,true]";
  // Left without its closing bracket, so the same five required elements can either be closed at
  // once or be continued to the full eleven.
  const std::string head = "[[]," + user_agents + "," + trays + R"(,"tray.png","http://proxy:3128")";
  auto five = parse_app_config(head + "]");
  ASSERT_TRUE(five.has_value()) << five.error().to_string();
  EXPECT_EQ(five->user_agent, (PlatformSpecific<std::string>{"m", "l", "w"}));
  EXPECT_EQ(five->system_tray, (PlatformSpecific<bool>{true, false, true}));
  EXPECT_EQ(five->system_tray_path, "tray.png");
  EXPECT_EQ(five->proxy_url, "http://proxy:3128");
  EXPECT_EQ(five->download_dir, "");

  // Adds the six elements that have defaults, giving 5 + 6 = 11, the full length of a `LumoConfig`
  // array.
  auto eleven = parse_app_config(head + R"(,"dl",true,true,true,true,["a"]])");
  ASSERT_TRUE(eleven.has_value()) << eleven.error().to_string();
  EXPECT_EQ(eleven->download_dir, "dl");
  EXPECT_TRUE(eleven->basic_auth);
  EXPECT_TRUE(eleven->multi_instance);
  EXPECT_TRUE(eleven->multi_window);
  EXPECT_TRUE(eleven->launch_at_login);
  EXPECT_EQ(eleven->content_blocking, std::vector<std::string>{"a"});

  // An array may end after any element from the last required one on, so each length from 22 to 32
  // has to parse.
  for (std::size_t count = 22; count <= 32; ++count) {
    SCOPED_TRACE(count);
    EXPECT_TRUE(parse_app_config(document_with_window(window_array(count))).has_value());
  }
}

TEST(LumoConfigReader, KeyMatchersFollowDeclaredOrder) {
  // The matchers return the zero-based position of the field, the same number that locates it in
  // the array form. The name must match exactly: a different case or a trailing space gives no
  // match.
  EXPECT_EQ(match_window_config_key("url"), 0u);
  EXPECT_EQ(match_window_config_key("hide_title_bar"), 1u);
  EXPECT_EQ(match_window_config_key("title"), 18u);
  EXPECT_EQ(match_window_config_key("start_to_tray"), 21u);
  EXPECT_EQ(match_window_config_key("zoom"), 28u);
  EXPECT_EQ(match_window_config_key("ignore_certificate_errors"), 31u);
  EXPECT_EQ(match_window_config_key("URL"), std::nullopt);
  EXPECT_EQ(match_window_config_key("url "), std::nullopt);
  EXPECT_EQ(match_window_config_key(""), std::nullopt);

  EXPECT_EQ(match_lumo_config_key("windows"), 0u);
  EXPECT_EQ(match_lumo_config_key("proxy_url"), 4u);
  EXPECT_EQ(match_lumo_config_key("content_blocking"), 10u);
  EXPECT_EQ(match_lumo_config_key("inject"), std::nullopt);
  // These two are fields of `LumoConfig` but not keys of the document. A document that contains
  // them is treated as if it had unknown keys, so it can't set them.
  EXPECT_EQ(match_lumo_config_key("user_script"), std::nullopt);
  EXPECT_EQ(match_lumo_config_key("identity_naming"), std::nullopt);

  EXPECT_EQ(match_platform_specific_key("macos"), 0u);
  EXPECT_EQ(match_platform_specific_key("linux"), 1u);
  EXPECT_EQ(match_platform_specific_key("windows"), 2u);
  EXPECT_EQ(match_platform_specific_key("Linux"), std::nullopt);
}

// Each record reader takes its own `ConfigTokenReader`, placed at the start of the record's value,
// and doesn't need a surrounding document. This keeps a fault in one reader apart from a fault in
// the top-level one.
TEST(LumoConfigReader, RecordReadersWorkOnTheirOwn) {
  ConfigTokenReader agents_reader(R"(["a","b","c"])");
  auto agents = visit_user_agents(agents_reader);
  ASSERT_TRUE(agents.has_value()) << agents.error().to_string();
  EXPECT_EQ(*agents, (PlatformSpecific<std::string>{"a", "b", "c"}));

  // The object form goes by name, so the keys may come in an order other than the declared one.
  ConfigTokenReader switches_reader(R"({"windows":true,"linux":false,"macos":true})");
  auto switches = visit_tray_switches(switches_reader);
  ASSERT_TRUE(switches.has_value()) << switches.error().to_string();
  EXPECT_EQ(*switches, (PlatformSpecific<bool>{true, false, true}));

  ConfigTokenReader window_reader(object_text(required_window_members()));
  auto window = visit_window_config(window_reader);
  ASSERT_TRUE(window.has_value()) << window.error().to_string();
  EXPECT_EQ(window->url, "https://site.example/");

  ConfigTokenReader list_reader("[]");
  auto list = visit_window_config_list(list_reader);
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(LumoConfigReader, CopiesAreDeepAndEqual) {
  auto config = parse_app_config(document_with_window_members({{"title", R"("A")"}}));
  ASSERT_TRUE(config.has_value());
  LumoConfig copy = clone_lumo_config(*config);
  EXPECT_EQ(copy, *config);
  // Changing the copy after the equality check shows that the two don't share the window or its
  // title.
  copy.windows[0].title = "B";
  EXPECT_EQ(config->windows[0].title, std::optional<std::string>("A"));
}

// ---------------------------------------------------------------------------
// Rejected documents: what each error names

struct RejectCase {
  // Only labels a failure: it is printed in the trace together with the document.
  std::string name;
  std::string document;
  std::vector<std::string> message_parts;  // each must occur in the message
};

// Builds the whole table of rejected documents. Where a document contains more than one fault, the
// expected parts name the one that must be reported, so the cases also pin the order in which the
// reader checks things.
std::vector<RejectCase> reject_cases() {
  const std::string window = object_text(required_window_members());
  // Appends to a complete window. The case that passes `url` therefore writes it twice, and
  // {"zoom", "1"} followed by {"zoom", "-1"} must fail on the repeated key before the second value
  // is read. In the reverse order, -1 comes first and is the error reported.
  const auto window_with = [](const Members& more) { return document_with_window_members(more); };
  // With several keys missing, the error names the first in declared order, not in the order given
  // here: removing `width` and `url` must report `url`.
  const auto window_without = [](const std::vector<std::string>& keys) {
    return document_with_window(object_text(without(required_window_members(), keys)));
  };
  const auto lumo_with = [](const Members& more) { return document_with_lumo_members(more); };
  const auto lumo_without = [](const std::vector<std::string>& keys) {
    return object_text(without(required_lumo_members("[]"), keys));
  };
  // Moves the changed member to the end of the object, behind the other four, which are all valid,
  // so the replaced value is the only fault in the document.
  const auto lumo_replacing = [](const std::string& key, const std::string& value) {
    return object_text(with(without(required_lumo_members("[]"), {key}), {{key, value}}));
  };
  // `width` accepts any JSON number, so these cases need a value of another type, a number too
  // large for a double such as 1e400, or text that isn't a JSON number, such as 012.
  const auto width_as = [](const std::string& value) {
    return document_with_window(object_text(with(without(required_window_members(), {"width"}), {{"width", value}})));
  };
  // Five elements without the closing bracket. The case that uses it adds seven more, which makes
  // 12, one above the 11 that a `LumoConfig` array may have.
  const std::string lumo_array_head = R"([[],["m","l","w"],[true,false,true],"t","p")";

  // For a short array, the reported length is the index of the first missing element without a
  // default, which can exceed the number of elements written. A window of 3 elements lacks index
  // 3, which has a default, and then index 4, `fullscreen`, which has none, so the message says 4.
  // Too long an array is a different error: after the last field only the closing bracket is
  // accepted, so the rest counts as trailing characters. The NUL cases append a char or use a
  // counted string, since a plain literal would end at the NUL.
  return {
      // whole number
      {"zoom above 32 bits",
       window_with({{"zoom", "4294967296"}}),
       {"invalid value", "4294967296", "a 32-bit unsigned integer"}},
      {"zoom negative", window_with({{"zoom", "-1"}}), {"invalid value", "-1", "a 32-bit unsigned integer"}},
      {"zoom above 64 bits",
       window_with({{"zoom", "18446744073709551616"}}),
       {"invalid value", "18446744073709551616", "a 32-bit unsigned integer"}},
      {"zoom negative beyond 64 bits",
       window_with({{"zoom", "-99999999999999999999"}}),
       {"invalid value", "-99999999999999999999"}},
      {"zoom with fraction",
       window_with({{"zoom", "100.0"}}),
       {"invalid type", "floating point", "100.0", "a 32-bit unsigned integer"}},
      {"zoom with exponent", window_with({{"zoom", "1e2"}}), {"invalid type", "1e2", "a 32-bit unsigned integer"}},
      {"zoom as string",
       window_with({{"zoom", R"("100")"}}),
       {"invalid type", "string \"100\"", "a 32-bit unsigned integer"}},
      {"zoom null", window_with({{"zoom", "null"}}), {"invalid type", "null", "a 32-bit unsigned integer"}},
      // number
      {"width as string", width_as(R"("1200")"), {"invalid type", "string \"1200\"", "expected a number"}},
      {"width null", width_as("null"), {"invalid type", "null", "expected a number"}},
      {"width true", width_as("true"), {"invalid type", "boolean `true`", "expected a number"}},
      {"width beyond float range", width_as("1e400"), {"1e400"}},
      // switch and text, null rejected even with a default
      {"restore_last_url null",
       window_with({{"restore_last_url", "null"}}),
       {"invalid type", "null", "expected a boolean"}},
      {"site_styles as number", window_with({{"site_styles", "1"}}), {"invalid type", "integer `1`", "a boolean"}},
      {"download_dir null", lumo_with({{"download_dir", "null"}}), {"invalid type", "null", "expected a string"}},
      {"internal_url_regex null", window_with({{"internal_url_regex", "null"}}), {"null", "expected a string"}},
      {"url as array",
       document_with_window(object_text(with(without(required_window_members(), {"url"}), {{"url", "[]"}}))),
       {"invalid type", "sequence", "expected a string"}},
      {"title as number", window_with({{"title", "5"}}), {"invalid type", "integer `5`", "expected a string"}},
      {"title as object", window_with({{"title", "{}"}}), {"invalid type", "map", "expected a string"}},
      {"multi_window as string", lumo_with({{"multi_window", R"("true")"}}), {"string \"true\"", "a boolean"}},
      // duplicates
      {"zoom twice with equal values", window_with({{"zoom", "100"}, {"zoom", "100"}}), {"duplicate field `zoom`"}},
      {"key with default twice",
       window_with({{"restore_last_url", "true"}, {"restore_last_url", "true"}}),
       {"duplicate field `restore_last_url`"}},
      {"required key twice", window_with({{"url", R"("x")"}}), {"duplicate field `url`"}},
      {"duplicate raised before a bad value", window_with({{"zoom", "1"}, {"zoom", "-1"}}), {"duplicate field `zoom`"}},
      {"duplicate raised before broken syntax", R"({"windows":[{"zoom":1,"zoom" 2)", {"duplicate field `zoom`"}},
      {"lumo key twice", lumo_with({{"proxy_url", R"("")"}}), {"duplicate field `proxy_url`"}},
      {"platform key twice", lumo_replacing("user_agent", R"({"linux":"a","linux":"b"})"), {"duplicate field `linux`"}},
      // missing fields
      {"URL is not url",
       document_with_window(
           object_text(with(without(required_window_members(), {"url"}), {{"URL", R"("https://x/")"}}))),
       {"missing field `url`"}},
      {"first missing in declared order", window_without({"width", "url"}), {"missing field `url`"}},
      {"missing start_to_tray", window_without({"start_to_tray"}), {"missing field `start_to_tray`"}},
      {"missing windows", lumo_without({"windows"}), {"missing field `windows`"}},
      {"missing proxy_url", lumo_without({"proxy_url"}), {"missing field `proxy_url`"}},
      {"user_agent without windows",
       lumo_replacing("user_agent", R"({"macos":"a","linux":"b"})"),
       {"missing field `windows`"}},
      {"system_tray without linux",
       lumo_replacing("system_tray", R"({"macos":true,"windows":true})"),
       {"missing field `linux`"}},
      // record kinds
      {"windows null", lumo_replacing("windows", "null"), {"invalid type", "null", "expected a sequence"}},
      {"windows as object", lumo_replacing("windows", "{}"), {"invalid type", "map", "expected a sequence"}},
      {"window as number", lumo_replacing("windows", "[5]"), {"invalid type", "integer `5`", "struct WindowConfig"}},
      {"window null", lumo_replacing("windows", "[null]"), {"invalid type", "null", "struct WindowConfig"}},
      {"user_agent as string",
       lumo_replacing("user_agent", R"("Mozilla")"),
       {"invalid type", "string \"Mozilla\"", "struct PlatformSpecific"}},
      {"system_tray null", lumo_replacing("system_tray", "null"), {"null", "struct PlatformSpecific"}},
      {"user agent as switch",
       lumo_replacing("user_agent", R"({"macos":"a","linux":true,"windows":"c"})"),
       {"boolean `true`", "expected a string"}},
      {"tray switch as text",
       lumo_replacing("system_tray", R"(["a",false,false])"),
       {"string \"a\"", "expected a boolean"}},
      {"document null", "null", {"invalid type", "null", "struct LumoConfig"}},
      {"document string", R"("lumo")", {"invalid type", "string \"lumo\"", "struct LumoConfig"}},
      {"document number", "42", {"invalid type", "integer `42`", "struct LumoConfig"}},
      {"content_blocking of numbers", lumo_with({{"content_blocking", "[1]"}}), {"integer `1`", "expected a string"}},
      {"content_blocking as string", lumo_with({{"content_blocking", R"("ads")"}}), {"expected a sequence"}},
      {"content_blocking null", lumo_with({{"content_blocking", "null"}}), {"null", "expected a sequence"}},
      // array forms
      {"window of 21 elements",
       document_with_window(window_array(21)),
       {"invalid length 21", "struct WindowConfig with 32 elements"}},
      {"window of 3 elements",
       document_with_window(window_array(3)),
       {"invalid length 4", "struct WindowConfig with 32 elements"}},
      {"empty window array", document_with_window("[]"), {"invalid length 0", "struct WindowConfig with 32 elements"}},
      {"window of 33 elements", document_with_window(window_array(33)), {"trailing characters"}},
      {"user agents of 2",
       lumo_replacing("user_agent", R"(["a","b"])"),
       {"invalid length 2", "struct PlatformSpecific with 3 elements"}},
      {"tray switches of 4", lumo_replacing("system_tray", "[true,true,true,true]"), {"trailing characters"}},
      {"empty document array", "[]", {"invalid length 0", "struct LumoConfig with 11 elements"}},
      {"document of 4 elements",
       R"([[],["m","l","w"],[true,false,true],"t"])",
       {"invalid length 4", "struct LumoConfig with 11 elements"}},
      {"document of 12 elements", lumo_array_head + R"(,"",false,false,false,false,[],0])", {"trailing characters"}},
      {"window array element of wrong kind", document_with_window(R"([1])"), {"integer `1`", "expected a string"}},
      // whole text
      {"second value", lumo_with({}) + " {}", {"trailing characters"}},
      {"second document", lumo_with({}) + "\n" + lumo_with({}), {"trailing characters"}},
      {"stray character", lumo_with({}) + "x", {"trailing characters"}},
      {"stray comma", lumo_with({}) + ",", {"trailing characters"}},
      {"stray nul byte", lumo_with({}) + std::string(1, '\0'), {"trailing characters"}},
      {"nul byte inside", std::string("{\"windows\"") + '\0' + ":[]}", {"NUL byte"}},
      {"empty text", "", {"end of input"}},
      {"only whitespace", " \n\t ", {"end of input"}},
      {"cut after a key", R"({"windows")", {"end of input"}},
      {"cut in a string", R"({"windows":[{"url":"https://)", {"end of input"}},
      {"cut in a literal", R"({"windows":[{"fullscreen":fal)", {"end of input"}},
      {"cut after a number", R"({"windows":[{"width":12)", {"end of input"}},
      {"cut in an unknown value", R"({"inject":[1,)", {"end of input"}},
      // JSON syntax (token level)
      {"trailing comma", lumo_with({}).substr(0, lumo_with({}).size() - 1) + ",}", {"syntax error"}},
      {"comment", "{/* no */}", {"syntax error"}},
      {"single quotes", "{'windows':[]}", {"syntax error"}},
      {"byte order mark", "\xEF\xBB\xBF" + lumo_with({}), {"byte order mark"}},
      {"malformed unknown value", lumo_with({{"inject", "[1 2]"}}), {"syntax error"}},
      {"bad escape", lumo_with({{"download_dir", R"("\q")"}}), {"invalid string"}},
      {"raw control character in string", lumo_with({{"download_dir", "\"a\tb\""}}), {"invalid string"}},
      {"invalid UTF-8 in string", lumo_with({{"download_dir", "\"\xFF\""}}), {"invalid string"}},
      {"leading zero", width_as("012"), {"syntax error"}},
      // the first offending place wins
      {"record error before later syntax error", R"({"windows": null, "x": tru)", {"expected a sequence"}},
      {"missing field before later type error",
       object_text(with(without(required_lumo_members("[{}]"), {"user_agent"}), {{"user_agent", "5"}})),
       {"missing field `url`"}},
      {"type error before later duplicate", window_with({{"zoom", "-1"}, {"zoom", "1"}}), {"invalid value", "-1"}},
  };
}

TEST(LumoConfigErrors, RejectedDocumentsNameWhatWentWrong) {
  for (const RejectCase& reject : reject_cases()) {
    // The trace names the case in each failure message below, which otherwise would only show this
    // shared loop.
    SCOPED_TRACE(reject.name + ": " + reject.document);
    auto config = parse_app_config(reject.document);
    // A document that is wrongly accepted ends the whole test here, since there is no error to
    // look at. A wrong message only fails its own check, and the loop goes on.
    ASSERT_FALSE(config.has_value());
    const ConfigError& error = config.error();
    // The parts are searched for one by one, so their order in the message and the words between
    // them aren't fixed by this test.
    for (const std::string& part : reject.message_parts) {
      EXPECT_NE(error.message.find(part), std::string::npos) << "message: " << error.message << "\nwanted: " << part;
    }
    // Lines and columns count from 1, so a zero would mean that an error was returned without its
    // place being set.
    EXPECT_GE(error.line, 1u);
    EXPECT_GE(error.column, 1u);
  }
}

TEST(LumoConfigErrors, PrematureEndIsNotATrailingOrSyntaxError) {
  auto config = parse_app_config(R"({"windows":[)");
  ASSERT_FALSE(config.has_value());
  // Compares the full message, whereas the table above looks only for "end of input". The array is
  // open and a value is due, which explains "while parsing a value".
  EXPECT_EQ(config.error().message, "end of input while parsing a value");
}

// ---------------------------------------------------------------------------
// Places of errors

// 1-based line and column of the first occurrence of `needle` in `text`, plus `shift` characters.
std::pair<std::size_t, std::size_t> place_of(const std::string& text, const std::string& needle,
                                             std::size_t shift = 0) {
  // The needle has to occur in the text. `shift` moves from its first character to the one the
  // error should point at, so a needle can include neighbouring characters that make it unique.
  const std::size_t offset = text.find(needle) + shift;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t index = 0; index < offset; ++index) {
    // Only line breaks before the offset count, so a line break at the offset itself still belongs
    // to the line it ends.
    if (text[index] == '\n') {
      ++line;
      line_start = index + 1;
    }
  }
  return {line, offset - line_start + 1};
}

// Checks part of the message and the exact place. The fatal check leaves only this helper, so a
// test that calls it several times still runs its later calls.
void expect_error_at(const std::string& document, const std::string& message_part,
                     std::pair<std::size_t, std::size_t> place) {
  SCOPED_TRACE(document);
  auto config = parse_app_config(document);
  ASSERT_FALSE(config.has_value());
  EXPECT_NE(config.error().message.find(message_part), std::string::npos) << config.error().message;
  EXPECT_EQ(config.error().line, place.first) << config.error().to_string();
  EXPECT_EQ(config.error().column, place.second) << config.error().to_string();
}

TEST(LumoConfigErrors, DuplicateIsReportedAtTheRepeatedKey) {
  const std::string document =
      "{\n"
      "  \"windows\": [\n"
      "    { \"url\": \"https://example.org/\", \"url_type\": \"web\", \"width\": 1200, \"width\": 900 }\n"
      "  ]\n"
      "}";
  // Where the second "width" ends: its closing quote.
  const std::size_t second = document.find("\"width\": 900");
  // One past the preceding line break, which makes it the offset of the first character of the
  // line. Columns are counted from there.
  const std::size_t line_start = document.rfind('\n', second) + 1;
  // `second` is the offset of the opening quote, and the closing quote of "width" lies 6 further
  // on. The final 1 turns the zero-based distance into a column: the quotes stand in columns 72
  // and 78, and 78 is expected.
  const std::size_t column = second + 6 - line_start + 1;
  expect_error_at(document, "duplicate field `width`", {3, column});
  EXPECT_EQ(parse_app_config(document).error().to_string(),
            "duplicate field `width` at line 3 column " + std::to_string(column));
}

TEST(LumoConfigErrors, PlacesOfErrors) {
  // A missing field is found at the closing brace of its object.
  const std::string missing = "{\n  \"windows\": [\n    {\"url\": \"x\"\n    }\n  ]\n}";
  // The window has only `url`, so `hide_title_bar` is the first required field missing. It can't
  // be reported sooner, because until the brace closes the key might still follow.
  expect_error_at(missing, "missing field `hide_title_bar`", {4, 5});

  // A type error ends on the offending value.
  const std::string null_switch = document_with_window_members({{"restore_last_url", "null"}});
  // From the opening quote of the key, 22 characters lead to the last letter of null: 17 to the
  // closing quote, 1 to the colon and 4 through the value.
  expect_error_at(null_switch, "expected a boolean", place_of(null_switch, "\"restore_last_url\":null", 22));

  // An invalid value ends on the number.
  const std::string negative_zoom = "{\"windows\":[{\"zoom\": -12 }]}";
  // In this text the minus sign is in column 22 and the last digit in column 24. The space after
  // the number isn't part of it.
  expect_error_at(negative_zoom, "`-12`", {1, 24});

  // Trailing characters: at the first character after the document.
  const std::string trailing = document_with_lumo_members({}) + "\n\n   x";
  expect_error_at(trailing, "trailing characters", {3, 4});

  // Too long an array: at the separator after the last field.
  const std::string long_tray = "{\"windows\":[],\"system_tray\":[true,true,true ,true]}";
  // The space before the last comma makes the needle unique, and the shift of 1 steps over it to
  // the comma. The error therefore points at the separator, not at the surplus value.
  expect_error_at(long_tray, "trailing characters", place_of(long_tray, " ,true]", 1));

  // A short array: at its closing bracket.
  const std::string short_agents = "{\"windows\":[],\"user_agent\":[\"a\",\n\"b\"]}";
  expect_error_at(short_agents, "invalid length 2", {2, 4});

  // End of input: just past the last character.
  expect_error_at("", "end of input", {1, 1});
  // A final line break moves the end to the start of the next line. Without one, the place is one
  // column past the last character: the 10 characters of the next document give column 11.
  expect_error_at("{\"windows\":[\n", "end of input", {2, 1});
  expect_error_at("{\"windows\"", "end of input", {1, 11});

  // A syntax error: at the character where the JSON broke.
  const std::string broken = "{\n  \"windows\": [],\n  \"proxy_url\" \"\"\n}";
  expect_error_at(broken, "syntax error", {3, 16});
}

TEST(LumoConfigErrors, ToStringGivesMessageLineAndColumn) {
  const ConfigError error{"missing field `url`", 3, 17};
  EXPECT_EQ(error.to_string(), "missing field `url` at line 3 column 17");
}

// ---------------------------------------------------------------------------
// The document of this build

TEST(LumoConfigShipped, ReadsWithTheListedValues) {
  // `LUMO_SOURCE_DIR` must be defined by the build as a string literal, since it is joined to the
  // path by literal concatenation. The test reads the real file, so a change to a value in
  // `lumo.json` has to be made in the expectations here as well.
  const std::string text = read_file(LUMO_SOURCE_DIR "/config/lumo.json");
  auto config = parse_app_config(text);
  ASSERT_TRUE(config.has_value()) << config.error().to_string();

  EXPECT_EQ(config->user_agent.macos,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/26.0 Safari/605.1.15");
  EXPECT_EQ(config->user_agent.linux,
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.0 Safari/605.1.15");
  EXPECT_EQ(config->user_agent.windows,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/147.0.0.0 Safari/537.36");
  // The order is macos, linux, windows, so the tray is on for Windows only.
  EXPECT_EQ(config->system_tray, (PlatformSpecific<bool>{false, false, true}));
  EXPECT_EQ(config->system_tray_path, "png/orbitdesk_512.png");
  EXPECT_EQ(config->proxy_url, "");
  EXPECT_EQ(config->download_dir, "");
  EXPECT_FALSE(config->multi_instance);
  EXPECT_FALSE(config->multi_window);
  EXPECT_FALSE(config->basic_auth);
  EXPECT_FALSE(config->launch_at_login);
  EXPECT_TRUE(config->content_blocking.empty());
  EXPECT_EQ(config->user_script, std::nullopt);
  EXPECT_FALSE(config->identity_naming);

  // Fatal, because the window at index 0 is used right after it.
  ASSERT_EQ(config->windows.size(), 1u);
  const WindowConfig& window = config->windows[0];
  // Only the scheme is checked, so the address in the file may change without touching this test,
  // as long as it stays an https one.
  EXPECT_TRUE(window.url.starts_with("https://")) << window.url;
  EXPECT_EQ(window.url_type, "web");
  EXPECT_EQ(window.width, 1200.0);
  EXPECT_EQ(window.height, 780.0);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.restore_last_url);
  EXPECT_EQ(window.zoom, 100u);
  EXPECT_EQ(window.min_width, 0.0);
  EXPECT_EQ(window.min_height, 0.0);
  EXPECT_EQ(window.activation_shortcut, "");
  EXPECT_EQ(window.internal_url_regex, "");
  // Covers the switches the file must leave off, whether it says so or a default does. A switch
  // that is turned on in the file has to be taken out of this list.
  for (bool off :
       {window.hide_title_bar, window.hide_window_decorations, window.fullscreen, window.always_on_top,
        window.dark_mode, window.disabled_web_shortcuts, window.hide_on_close, window.incognito,
        window.password_autosave, window.enable_wasm, window.maximize, window.start_to_tray,
        window.force_internal_navigation, window.enable_find, window.new_window, window.ignore_certificate_errors}) {
    EXPECT_FALSE(off);
  }
  // Defaults of the five keys the document leaves out.
  EXPECT_FALSE(window.transparent_title_bar);
  EXPECT_EQ(window.title, std::nullopt);
  EXPECT_FALSE(window.navigation_buttons);
  EXPECT_FALSE(window.hide_dock_icon);
  EXPECT_TRUE(window.site_styles);
}

}  // namespace
}  // namespace orbitdesk
