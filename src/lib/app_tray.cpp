/*
 * Builds the tray icon with its menu and carries out what the user picks there. setup_tray
 * installs two listeners, which lead to on_tray_menu_event and on_tray_icon_event; these call the
 * window functions at the end, and the activation shortcut shares toggle_all_windows with them.
 * Hiding, showing and toggling from the tray set the shared reveal flag before any window changes,
 * while opening a new window or quitting leaves it alone.
 */
#include "lib/app_tray.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/invoke/simple_commands.h"
#include "app/window/new_window.h"
#include "app/window/window_labels.h"
#include "shell/image.h"
#include "shell/plugins/window_state.h"

namespace orbitdesk {

namespace {

// An empty path, a file that does not open and bytes that do not decode all give nothing, without
// a message, so the caller can move on to its next choice.
std::optional<shell::Image> read_tray_image(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Taken as given: a relative path is relative to the working directory.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Stream buffer iterators take every byte; formatted input would skip those that look like
  // whitespace.
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  auto image = shell::decode_image(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

std::optional<shell::Image> choose_tray_image(const shell::App& app, const LumoConfig& lumo_config) {
  if (auto configured = read_tray_image(lumo_config.system_tray_path)) return configured;
  // Needs both a declared icon and an image from it; otherwise the tray goes without one.
  if (const auto& icon = app.context().default_window_icon; icon && icon->get()) return *icon->get();
  std::fputs("[Lumo] No tray icon available; tray will build without an icon.\n", stderr);
  return std::nullopt;
}

}  // namespace

// English is also the fallback for a value outside the enum. With no `default`, compilers can warn
// when a new language has no case.
TrayMenuLabels tray_menu_labels(UiLanguage language) {
  switch (language) {
    case UiLanguage::SimplifiedChinese:
      return {"新建窗口", "隐藏", "显示", "退出"};
    case UiLanguage::TraditionalChinese:
      return {"新增視窗", "隱藏", "顯示", "結束"};
    case UiLanguage::English:
      break;
  }
  return {"New Window", "Hide", "Show", "Quit"};
}

std::vector<std::string_view> tray_menu_ids(bool multi_window) {
  std::vector<std::string_view> ids;
  if (multi_window) ids.push_back(TRAY_NEW_WINDOW_ID);
  ids.insert(ids.end(), {HIDE_APP_ID, SHOW_APP_ID, QUIT_ID});
  return ids;
}

// Items and menu are made before the declared tray is removed, so a failure in either leaves that
// tray in place. A failure in build comes after the removal.
shell::Status setup_tray(shell::App& app, const LumoConfig& lumo_config, const RevealClaimed& reveal_claimed,
                         bool start_fullscreen, bool multi_window) {
  const TrayMenuLabels labels = tray_menu_labels(detect_chinese_locale());

  // All four items exist in every mode; the menu takes the ones it shows.
  std::vector<std::shared_ptr<shell::MenuItem>> items;
  for (auto [id, text] : {std::pair{TRAY_NEW_WINDOW_ID, labels.new_window}, std::pair{HIDE_APP_ID, labels.hide},
                          std::pair{SHOW_APP_ID, labels.show}, std::pair{QUIT_ID, labels.quit}}) {
    auto item = shell::MenuItem::create(std::string(id), std::string(text));
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  std::vector<std::shared_ptr<shell::MenuItem>> shown;
  // The outer loop runs over the ids, so the menu follows the order of tray_menu_ids: hide, show,
  // quit, with the new-window item first when `multi_window` is set.
  for (std::string_view id : tray_menu_ids(multi_window))
    for (const auto& item : items)
      if (item->id() == id) shown.push_back(item);
  auto menu = shell::Menu::with_items(shown);
  if (!menu) return std::unexpected(menu.error());

  (void)app.remove_tray_by_id(SHELL_TRAY_ID);

  shell::TrayIconBuilder tray;
  // Both listeners capture the flag and the switch by value, because the reference parameter must
  // not be used after this call returns.
  tray.menu(std::move(*menu))
      .on_menu_event([reveal_claimed, start_fullscreen](shell::App& app, const shell::MenuEvent& event) {
        on_tray_menu_event(app, event, reveal_claimed, start_fullscreen);
      })
      .on_tray_icon_event([reveal_claimed, start_fullscreen](shell::App& app, const shell::TrayIconEvent& event) {
        on_tray_icon_event(app, event, reveal_claimed, start_fullscreen);
      });
  if (auto image = choose_tray_image(app, lumo_config)) tray.icon(std::move(*image));
  auto built = tray.build(app);
  if (!built) return std::unexpected(built.error());
  return {};
}

void on_tray_menu_event(shell::App& app, const shell::MenuEvent& event, const RevealClaimed& reveal_claimed,
                        bool start_fullscreen) {
  if (event.id == TRAY_NEW_WINDOW_ID) {
    open_new_window(app);
  } else if (event.id == HIDE_APP_ID) {
    reveal_claimed->store(true);
    hide_all_windows(app);
  } else if (event.id == SHOW_APP_ID) {
    reveal_claimed->store(true);
    show_all_windows(app, start_fullscreen);
  } else if (event.id == QUIT_ID) {
    quit_application(app, start_fullscreen);
  }
}

// The window state is saved before the exit is requested. The save's result is dropped, so a
// failed save does not keep the program from quitting.
void quit_application(shell::App& app, bool start_fullscreen) {
  (void)shell::save_window_state(app, quit_window_state_flags(start_fullscreen));
  app.exit(0);
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event, const RevealClaimed& reveal_claimed,
                        bool start_fullscreen) {
  // Acting only on the left button's release makes a press and its release count as one toggle.
  if (event.kind != shell::TrayIconEventKind::Click || event.button != shell::MouseButton::Left ||
      event.button_state != shell::MouseButtonState::Up)
    return;
  reveal_claimed->store(true);
  toggle_all_windows(app, start_fullscreen);
}

void hide_all_windows(shell::App& app) {
  for (const auto& window : app.windows()) (void)window->hide();
}

void show_all_windows(shell::App& app, bool fullscreen) {
  // One list serves the loop, the empty check and the choice of focus, so all three see the same
  // windows.
  const auto windows = app.windows();
  for (const auto& window : windows) {
    (void)window->unminimize();
    (void)window->show();
    // A state that cannot be read counts as not fullscreen, so the request is made anyway. When
    // `fullscreen` is false, windows already in fullscreen stay there.
    if (fullscreen && window->is_fullscreen().value_or(false) != true) (void)window->set_fullscreen(true);
  }
  if (windows.empty()) return;
  // The first window gets the focus unless one carries the main label.
  std::shared_ptr<shell::Window> focus = windows.front();
  for (const auto& window : windows)
    if (window->label() == main_window_label) {
      focus = window;
      break;
    }
  (void)focus->set_focus();
}

void toggle_all_windows(shell::App& app, bool fullscreen) {
  for (const auto& window : app.windows()) {
    // One window that is visible and not minimized is enough to hide them all: with one on screen
    // and two hidden, the toggle hides. If all are minimized or hidden, it shows them, which is
    // why show_all_windows also unminimizes. A failed visibility query counts as hidden, a failed
    // minimized query as not minimized.
    if (window->is_visible().value_or(false) && !window->is_minimized().value_or(false)) {
      hide_all_windows(app);
      return;
    }
  }
  show_all_windows(app, fullscreen);
}

}  // namespace orbitdesk
