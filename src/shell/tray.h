#pragma once
// Tray icons with their menus. The icon is shown through the desktop's
// status-notifier protocol by libayatana-appindicator3 (or libappindicator3),
// loaded at run time, so a program runs without a tray where neither exists.
// Such an indicator reports menu activations only, never clicks on the icon.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/image.h"

typedef struct _GtkWidget GtkWidget;

namespace shell {

class App;

struct MenuEvent {
  std::string id;  // the activated item's id
};

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };
struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  MouseButtonState button_state = MouseButtonState::Up;
};

using MenuEventHandler = std::function<void(App& app, const MenuEvent& event)>;
using TrayIconEventHandler = std::function<void(App& app, const TrayIconEvent& event)>;

struct MenuDispatch;

// One entry of a menu. Any thread; the widget is made on the GUI thread.
class MenuItem {
 public:
  static std::expected<std::shared_ptr<MenuItem>, std::string> create(std::string id, std::string text,
                                                                      bool enabled = true);
  ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;
  const std::string& id() const { return id_; }
  const std::string& text() const { return text_; }

 private:
  MenuItem(std::string id, std::string text, GtkWidget* widget);
  friend class Menu;
  std::string id_;
  std::string text_;
  GtkWidget* widget_;  // a reference of its own
};

// A menu of items, in order. An item belongs to one menu only.
class Menu {
 public:
  static std::expected<std::shared_ptr<Menu>, std::string> with_items(
      std::span<const std::shared_ptr<MenuItem>> items);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  GtkWidget* widget() const { return widget_; }
  // The ids of the items, in menu order.
  const std::vector<std::string>& ids() const { return ids_; }
  // Where the menu's activations go; the tray that shows the menu sets it.
  void on_activate(std::function<void(const MenuEvent&)> handler);

 private:
  Menu(GtkWidget* widget, std::shared_ptr<MenuDispatch> dispatch, std::vector<std::string> ids);
  GtkWidget* widget_;
  std::shared_ptr<MenuDispatch> dispatch_;
  std::vector<std::string> ids_;
  std::vector<std::shared_ptr<MenuItem>> items_;
};

class TrayIconBuilder {
 public:
  // Without an id the shell names the icon itself.
  TrayIconBuilder& id(std::string id);
  TrayIconBuilder& icon(Image icon);
  TrayIconBuilder& menu(std::shared_ptr<Menu> menu);
  TrayIconBuilder& title(std::string title);
  TrayIconBuilder& on_menu_event(MenuEventHandler handler);
  TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler handler);

  // Shows the icon and hands it to the application, which keeps it until
  // App::remove_tray_by_id. Returns its id. An error when no indicator
  // library is installed or the icon cannot be set up.
  std::expected<std::string, std::string> build(App& app);

 private:
  std::optional<std::string> id_;
  std::optional<Image> icon_;
  std::shared_ptr<Menu> menu_;
  std::optional<std::string> title_;
  MenuEventHandler on_menu_event_;
  TrayIconEventHandler on_tray_icon_event_;
};

// A shown tray icon; the application holds it, and it leaves the desktop's
// tray with its last holder. GUI thread.
class TrayIcon {
 public:
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  const std::string& id() const { return id_; }

 private:
  struct Native;
  TrayIcon(std::string id, std::unique_ptr<Native> native);
  friend class TrayIconBuilder;
  std::string id_;
  std::unique_ptr<Native> native_;
};

}  // namespace shell
