/*
 * Checks the small functions behind the app's commands with tables of input and expected output:
 * zoom percentages, navigation action names, the home address, theme modes and the flags used on
 * quitting. No window is opened, since the functions are called directly on strings, numbers and
 * config objects built in the test.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/invoke/simple_commands.h"
#include "app/window/multi_window_state.h"

namespace {

using orbitdesk::NavigateAction;

// Out-of-range input is clamped, not refused: 25 gives 0.3 and 250 gives 2.0, while 0 and -50 end
// at the lower bound. Fractions survive, so 99.5 gives 0.995.
TEST(SetZoom, FactorIsPercentHeldTo30To200) {
  const std::pair<double, double> cases[] = {
      {150, 1.5}, {99.5, 0.995}, {100, 1.0}, {30, 0.3}, {25, 0.3}, {10, 0.3}, {0, 0.3},
      {-50, 0.3}, {200, 2.0},    {250, 2.0}, {1000, 2.0},
  };
  for (const auto& [percent, factor] : cases) EXPECT_DOUBLE_EQ(orbitdesk::zoom_factor(percent), factor) << percent;
}

TEST(WebviewNavigate, ActionsAreExactNames) {
  EXPECT_EQ(orbitdesk::parse_navigate_action("reload"), NavigateAction::Reload);
  EXPECT_EQ(orbitdesk::parse_navigate_action("back"), NavigateAction::Back);
  EXPECT_EQ(orbitdesk::parse_navigate_action("forward"), NavigateAction::Forward);
  EXPECT_EQ(orbitdesk::parse_navigate_action("home"), NavigateAction::Home);
  // Neither letter case nor a leading space is forgiven, and the error quotes the input unchanged.
  for (const char* action : {"Reload", "RELOAD", " reload", "", "stop"}) {
    auto parsed = orbitdesk::parse_navigate_action(action);
    ASSERT_FALSE(parsed) << action;
    EXPECT_EQ(parsed.error(),
              std::string("Unknown webview_navigate action '") + action + "' (expected reload|back|forward|home)");
  }
}

TEST(WebviewNavigate, HomeIsTheFirstWindowsAddress) {
  struct Case {
    std::string url_type;
    std::string url;
    std::optional<std::string> home;  // nothing: the page script's fallback
  };
  const Case cases[] = {
      {"web", "https://chat.example.com/app?x=1", "https://chat.example.com/app?x=1"},
      {"web", "HTTPS://Example.COM:443/", "https://example.com/"},
      {"local", "index.html", "appasset://localhost/index.html"},
      {"local", "pages/start.html", "appasset://localhost/pages/start.html"},
      {"web", "not an address", std::nullopt},
      {"web", "", std::nullopt},
      {"other", "https://example.com/", std::nullopt},
  };
  for (const auto& c : cases) {
    orbitdesk::LumoConfig config;
    config.windows.push_back({});
    config.windows.back().url_type = c.url_type;
    config.windows.back().url = c.url;
    // Later windows never count.
    config.windows.push_back({});
    config.windows.back().url_type = "web";
    config.windows.back().url = "https://second.example.com/";
    EXPECT_EQ(orbitdesk::home_address(config), c.home) << c.url_type << " " << c.url;
  }
  EXPECT_EQ(orbitdesk::home_address(orbitdesk::LumoConfig{}), std::nullopt);
}

TEST(UpdateThemeMode, DarkOnlyForExactlyDark) {
  EXPECT_EQ(orbitdesk::theme_for_mode("dark"), shell::Theme::Dark);
  for (const char* mode : {"light", "Dark", "DARK", "dark ", "", "system"})
    EXPECT_EQ(orbitdesk::theme_for_mode(mode), shell::Theme::Light) << mode;
}

// Only windows[0] counts: full screen on windows[1] leaves 31, on the first it gives 63, which is
// 31 with the bit 32 added. A null state is accepted and treated like one without windows.
TEST(QuitApp, SavesFullScreenOnlyForAFullScreenFirstWindow) {
  auto flags = [](const orbitdesk::MultiWindowState* state) {
    return static_cast<unsigned>(orbitdesk::quit_window_state_flags(state));
  };
  EXPECT_EQ(flags(nullptr), 31u);
  orbitdesk::MultiWindowState state;
  EXPECT_EQ(flags(&state), 31u);
  state.lumo_config.windows.resize(2);
  state.lumo_config.windows[1].fullscreen = true;
  EXPECT_EQ(flags(&state), 31u);
  state.lumo_config.windows[0].fullscreen = true;
  EXPECT_EQ(flags(&state), 63u);
}

}  // namespace
