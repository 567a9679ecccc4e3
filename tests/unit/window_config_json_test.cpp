/*
 * Pins the exact JSON that serialize_window_config makes from a WindowConfig: key names, key
 * order, defaults and the form of each kind of value. Each test fills its own WindowConfig,
 * serializes it, then compares the dumped text or inspects the returned value. The tests share no
 * state, so they can run in any order. One of them also parses config/lumo.json from the source
 * tree, which ties that document to the values written here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/lumo_config.h"
#include "config/window_config_json.h"

namespace orbitdesk {
namespace {

// Sets five fields and leaves the rest at the WindowConfig defaults, so tests built on it also
// depend on those defaults. Three tests start from it.
WindowConfig shipped_like_window() {
  WindowConfig window;
  window.url = "https://en.wikipedia.org/";
  window.url_type = "web";
  window.width = 1200;
  window.height = 780;
  window.resizable = true;
  return window;
}

TEST(WindowConfigJson, CompactTextOfAKnownConfig) {
  auto value = serialize_window_config(shipped_like_window());
  ASSERT_TRUE(value.has_value()) << value.error();
  // Comparing the whole text means that a new key, a renamed key or a changed default fails here.
  // Width and height are floating point, so 780 is written as 780.0, while zoom is an integer and
  // stays 100. The unset title becomes null, but the empty shortcut becomes "".
  EXPECT_EQ(value->dump(),
            R"({"activation_shortcut":"","always_on_top":false,"dark_mode":false,"disabled_web_shortcuts":false,)"
            R"("enable_find":false,"enable_wasm":false,"force_internal_navigation":false,"fullscreen":false,)"
            R"("height":780.0,"hide_dock_icon":false,"hide_on_close":false,"hide_title_bar":false,)"
            R"("hide_window_decorations":false,"ignore_certificate_errors":false,"incognito":false,)"
            R"("internal_url_regex":"","maximize":false,"min_height":0.0,"min_width":0.0,)"
            R"("navigation_buttons":false,"new_window":false,"password_autosave":false,"resizable":true,)"
            R"("restore_last_url":true,"site_styles":true,"start_to_tray":false,"title":null,)"
            R"("transparent_title_bar":false,"url":"https://en.wikipedia.org/","url_type":"web",)"
            R"("width":1200.0,"zoom":100})");
}

// Changing a serialized setting of the first window in config/lumo.json, other than its url, means
// changing shipped_like_window too.
TEST(WindowConfigJson, ShippedDocumentGivesTheSameText) {
  // LUMO_SOURCE_DIR has to be a string literal, because the compiler joins it to the path beside
  // it. Binary mode hands the parser the file's bytes without newline translation.
  std::ifstream in(LUMO_SOURCE_DIR "/config/lumo.json", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto config = parse_app_config(text);
  ASSERT_TRUE(config.has_value()) << config.error().to_string();
  // An ASSERT ends the test here, before windows[0] is read from an empty list.
  ASSERT_FALSE(config->windows.empty());
  WindowConfig expected = shipped_like_window();
  expected.url = config->windows[0].url;  // the configured site
  EXPECT_EQ(serialize_window_config(config->windows[0])->dump(), serialize_window_config(expected)->dump());
}

TEST(WindowConfigJson, KeysInByteOrder) {
  // A default window shows that a key is present even when its field was never set.
  auto value = serialize_window_config(WindowConfig{});
  ASSERT_TRUE(value.has_value());
  std::vector<std::string> keys;
  // Collecting the keys in iteration order lets one vector comparison check names, count and
  // order. A shorter key sorts before a longer one that starts with it, so "url" precedes
  // "url_type".
  for (const auto& item : value->items()) keys.push_back(item.key());
  const std::vector<std::string> expected = {"activation_shortcut",
                                             "always_on_top",
                                             "dark_mode",
                                             "disabled_web_shortcuts",
                                             "enable_find",
                                             "enable_wasm",
                                             "force_internal_navigation",
                                             "fullscreen",
                                             "height",
                                             "hide_dock_icon",
                                             "hide_on_close",
                                             "hide_title_bar",
                                             "hide_window_decorations",
                                             "ignore_certificate_errors",
                                             "incognito",
                                             "internal_url_regex",
                                             "maximize",
                                             "min_height",
                                             "min_width",
                                             "navigation_buttons",
                                             "new_window",
                                             "password_autosave",
                                             "resizable",
                                             "restore_last_url",
                                             "site_styles",
                                             "start_to_tray",
                                             "title",
                                             "transparent_title_bar",
                                             "url",
                                             "url_type",
                                             "width",
                                             "zoom"};
  EXPECT_EQ(keys, expected);

  // A key added later (as the window builder does for popups) takes its sorted place.
  (*value)["page_popup"] = true;
  const std::string text = value->dump();
  // The quotes in the search text keep the match to a whole name. Were "page_popup" absent, find
  // would give npos, the largest value: this check would pass and the next would fail, so both are
  // needed.
  EXPECT_LT(text.find("\"new_window\""), text.find("\"page_popup\""));
  EXPECT_LT(text.find("\"page_popup\""), text.find("\"password_autosave\""));
}

TEST(WindowConfigJson, KindsOfValues) {
  WindowConfig window = shipped_like_window();
  // Mixes characters that JSON must escape (quote, backslash, newline) with a two-byte UTF-8
  // letter that is expected to come through unescaped.
  window.title = "Wiki \"quoted\" \\ \xC3\xA9\n";
  // The largest 32-bit unsigned value; a detour through a signed 32-bit integer would turn it into
  // -1.
  window.zoom = 4294967295u;
  window.width = 1200.5;
  // The serializer passes a negative minimum through as -3.0, neither clamping nor rejecting it.
  window.min_width = -3;
  window.min_height = 1e3;
  window.activation_shortcut = "Ctrl+Alt+W";
  auto value = serialize_window_config(window);
  ASSERT_TRUE(value.has_value());
  // These checks look at the stored type, which decides the text: a whole number held as a float
  // is dumped with ".0".
  EXPECT_TRUE((*value)["width"].is_number_float());
  EXPECT_TRUE((*value)["height"].is_number_float());
  EXPECT_TRUE((*value)["min_width"].is_number_float());
  EXPECT_TRUE((*value)["min_height"].is_number_float());
  EXPECT_TRUE((*value)["zoom"].is_number_unsigned());
  EXPECT_TRUE((*value)["title"].is_string());
  EXPECT_TRUE((*value)["url"].is_string());
  EXPECT_TRUE((*value)["fullscreen"].is_boolean());

  const std::string text = value->dump();
  EXPECT_NE(text.find(R"("title":"Wiki \"quoted\" \\ )"
                      "\xC3\xA9"
                      R"(\n")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("zoom":4294967295)"), std::string::npos) << text;
  // The trailing comma marks the end of the number, so 1200.53 would not match. Zoom is the last
  // key and has no comma to look for.
  EXPECT_NE(text.find(R"("width":1200.5,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("min_width":-3.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("min_height":1000.0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("activation_shortcut":"Ctrl+Alt+W",)"), std::string::npos) << text;
  // The search starts at the last key because the title itself contains spaces.
  EXPECT_EQ(text.find(' ', text.find("\"zoom\"")), std::string::npos);  // compact

  // An empty title and an unset one must stay distinct: "" against null.
  window.title = "";
  EXPECT_NE(serialize_window_config(window)->dump().find(R"("title":"",)"), std::string::npos);
  window.title.reset();
  EXPECT_NE(serialize_window_config(window)->dump().find(R"("title":null,)"), std::string::npos);
}

// A new WindowConfig field needs a value here that differs from its default, plus its place in the
// expected text; otherwise a serializer that ignored the field could go unnoticed.
TEST(WindowConfigJson, EveryFieldReachesItsKey) {
  WindowConfig window;
  window.url = "u";
  window.hide_title_bar = true;
  window.transparent_title_bar = true;
  window.hide_window_decorations = true;
  window.fullscreen = true;
  window.maximize = true;
  // The numbers 1, 2, 3, 4 and 7 all differ, so two sizes written under each other's keys would
  // change the text.
  window.width = 1;
  window.height = 2;
  window.resizable = true;
  window.url_type = "local";
  window.always_on_top = true;
  window.dark_mode = true;
  window.disabled_web_shortcuts = true;
  window.activation_shortcut = "s";
  window.hide_on_close = true;
  window.incognito = true;
  // This and site_styles default to true, so false is the value that shows the field was read.
  window.restore_last_url = false;
  window.password_autosave = true;
  window.title = "t";
  window.enable_wasm = true;
  window.new_window = true;
  window.start_to_tray = true;
  window.force_internal_navigation = true;
  window.internal_url_regex = "r";
  window.enable_find = true;
  window.navigation_buttons = true;
  window.hide_dock_icon = true;
  window.site_styles = false;
  window.zoom = 7;
  window.min_width = 3;
  window.min_height = 4;
  window.ignore_certificate_errors = true;
  EXPECT_EQ(serialize_window_config(window)->dump(),
            R"({"activation_shortcut":"s","always_on_top":true,"dark_mode":true,"disabled_web_shortcuts":true,)"
            R"("enable_find":true,"enable_wasm":true,"force_internal_navigation":true,"fullscreen":true,)"
            R"("height":2.0,"hide_dock_icon":true,"hide_on_close":true,"hide_title_bar":true,)"
            R"("hide_window_decorations":true,"ignore_certificate_errors":true,"incognito":true,)"
            R"("internal_url_regex":"r","maximize":true,"min_height":4.0,"min_width":3.0,)"
            R"("navigation_buttons":true,"new_window":true,"password_autosave":true,"resizable":true,)"
            R"("restore_last_url":false,"site_styles":false,"start_to_tray":true,"title":"t",)"
            R"("transparent_title_bar":true,"url":"u","url_type":"local","width":1.0,"zoom":7})");
}

}  // namespace
}  // namespace orbitdesk
