/*
 * Checks the tray menu's labels for each language in a table and the order of its item ids,
 * without creating a tray.
 */
#include <gtest/gtest.h>

#include "lib/app_tray.h"

namespace {

using orbitdesk::UiLanguage;

TEST(TrayMenu, LabelsFollowTheUiLanguage) {
  struct Case {
    UiLanguage language;
    std::string_view new_window, hide, show, quit;
  };
  const Case cases[] = {
      {UiLanguage::English, "New Window", "Hide", "Show", "Quit"},
      {UiLanguage::SimplifiedChinese, "新建窗口", "隐藏", "显示", "退出"},
      {UiLanguage::TraditionalChinese, "新增視窗", "隱藏", "顯示", "結束"},
  };
  for (const auto& c : cases) {
    const auto labels = orbitdesk::tray_menu_labels(c.language);
    EXPECT_EQ(labels.new_window, c.new_window);
    EXPECT_EQ(labels.hide, c.hide);
    EXPECT_EQ(labels.show, c.show);
    EXPECT_EQ(labels.quit, c.quit);
  }
}

// The flag only puts tray_new_window in front; the other three ids keep their order, so hide_app
// moves from place 0 to 1.
TEST(TrayMenu, NewWindowComesFirstOnlyWithSeveralWindows) {
  using Ids = std::vector<std::string_view>;
  EXPECT_EQ(orbitdesk::tray_menu_ids(false), (Ids{"hide_app", "show_app", "quit"}));
  EXPECT_EQ(orbitdesk::tray_menu_ids(true), (Ids{"tray_new_window", "hide_app", "show_app", "quit"}));
}

}  // namespace
