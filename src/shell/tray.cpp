/*
 * Builds tray icons and their menus on GTK and an indicator library found at run time. Widgets and
 * indicators are touched only on the GUI thread: the functions here hop over with call_on_gui when
 * they need a result, and destructors hand their releases to on_gui. A click on an item travels
 * from the GTK signal through the Activation bound to it to the handler in the menu's shared
 * MenuDispatch. TrayIconBuilder::build ties the parts together: it loads the library, settles the
 * id and the menu, writes the icon file, then creates the indicator and hands it to the
 * application.
 */
#include "shell/tray.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "shell/application.h"
#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"

namespace shell {

// The menu and the signal connection of each of its items share one of these. Replacing the
// handler therefore reaches items that are already connected, and the slot stays valid for a
// connection that outlasts the Menu object.
struct MenuDispatch {
  std::function<void(const MenuEvent&)> handler;  // GUI thread only
};

namespace {

// The indicator library's entry points; its types stay opaque here.
struct IndicatorLibrary {
  using NewWithPath = GObject* (*)(const char* id, const char* icon_name, int category, const char* theme_path);
  using SetStatus = void (*)(GObject* indicator, int status);
  using SetMenu = void (*)(GObject* indicator, GtkMenu* menu);
  using SetTitle = void (*)(GObject* indicator, const char* title);
  NewWithPath new_with_path = nullptr;
  SetStatus set_status = nullptr;
  SetMenu set_menu = nullptr;
  SetTitle set_title = nullptr;
};
// Written out as plain integers because the library's headers are not included; they must match
// its enum values.
constexpr int category_application_status = 0;
constexpr int status_passive = 0;
constexpr int status_active = 1;

// The search runs once, on the first call, and its outcome is kept for the life of the process,
// failure included: a library installed later is found only after a restart. Initialisation of a
// static local is thread-safe, so callers need no lock.
std::expected<const IndicatorLibrary*, std::string> load_indicator_library() {
  static const std::expected<IndicatorLibrary, std::string> library =
      []() -> std::expected<IndicatorLibrary, std::string> {
    // Left open on success, since the function pointers are valid only while the library stays
    // loaded.
    void* handle = nullptr;
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"})
      if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!handle)
      return std::unexpected(
          std::string("no tray support: neither libayatana-appindicator3 nor libappindicator3 is installed"));
    IndicatorLibrary l;
    l.new_with_path = reinterpret_cast<IndicatorLibrary::NewWithPath>(dlsym(handle, "app_indicator_new_with_path"));
    l.set_status = reinterpret_cast<IndicatorLibrary::SetStatus>(dlsym(handle, "app_indicator_set_status"));
    l.set_menu = reinterpret_cast<IndicatorLibrary::SetMenu>(dlsym(handle, "app_indicator_set_menu"));
    l.set_title = reinterpret_cast<IndicatorLibrary::SetTitle>(dlsym(handle, "app_indicator_set_title"));
    if (!l.new_with_path || !l.set_status || !l.set_menu || !l.set_title)
      return std::unexpected(std::string("the tray indicator library lacks a function the tray needs"));
    return l;
  }();
  if (!library) return std::unexpected(library.error());
  // Points into the static above, so callers may keep it.
  return &*library;
}

// The user data of one "activate" connection. GObject deletes it together with the closure, so its
// life follows the connection and not the MenuItem.
struct Activation {
  std::shared_ptr<MenuDispatch> dispatch;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* activation = static_cast<Activation*>(data);
  // A copy: the handler may replace itself.
  auto handler = activation->dispatch->handler;
  if (handler) handler(MenuEvent{activation->id});
}

// The indicator takes icons by file. The file lives in the user's runtime
// folder, under the application's identifier and named after the tray, so
// that every start replaces the same one and nothing piles up in the
// temporary folder; it is written under a temporary name and renamed, so a
// tray host never reads half an image.
struct IconFile {
  // Empty when the tray was given no image.
  std::string folder;
  std::string name;  // the icon name: the file's name without ".png"
};

// Replaces each byte outside the allowed set with an underscore, so "my app/1" becomes "my_app_1"
// and a slash cannot add a folder level. A non-ASCII character gives one underscore per UTF-8
// byte.
std::string icon_file_name(std::string_view tray_id) {
  std::string name;
  for (char c : tray_id) name += g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' ? c : '_';
  return name;
}

std::expected<IconFile, std::string> write_icon_file(const Image& icon, const std::string& owner,
                                                     const std::string& tray_id) {
  // The pixels must be tightly packed RGBA: a 16 by 16 image needs exactly 1024 bytes. The sign
  // checks come first because a negative size would turn into a huge one in the casts, and the
  // pixbuf below reads as many bytes as the dimensions imply.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return std::unexpected(std::string("the tray image has no valid pixels"));
  // Owner "org.demo" and tray "main" give org.demo/main.png below the runtime folder.
  IconFile file{fmt::format("{}/{}", g_get_user_runtime_dir(), icon_file_name(owner.empty() ? "shell" : owner)),
                icon_file_name(tray_id)};
  // An existing folder counts as success; the mode applies only to folders created here.
  if (g_mkdir_with_parents(file.folder.c_str(), 0700) != 0)
    return std::unexpected(fmt::format("cannot create the folder {} for the tray image: {}", file.folder,
                                       g_strerror(errno)));
  // g_bytes_new copies the pixels and the pixbuf takes its own reference, so this one can be
  // dropped right away.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = adopt_ref(
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  g_bytes_unref(pixels);
  gchar* png = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const std::string path = fmt::format("{}/{}.png", file.folder, file.name);
  // The file is written only if encoding succeeded, so at most one step sets the error. If
  // encoding fails, png is still null, which g_free accepts.
  bool written = gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", &error, nullptr) &&
                 g_file_set_contents_full(path.c_str(), png, static_cast<gssize>(size),
                                          G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error);
  g_free(png);
  if (!written) return std::unexpected(fmt::format("cannot write the tray image: {}", take_error_text(error)));
  return file;
}

std::atomic<unsigned> tray_counter{0};

}  // namespace

// --- menus ---

MenuItem::MenuItem(std::string id, std::string text, GtkWidget* widget)
    : id_(std::move(id)), text_(std::move(text)), widget_(widget) {}

// The lambda captures the widget and not this, so it does not depend on the object being alive
// when it runs.
MenuItem::~MenuItem() {
  GtkWidget* widget = widget_;
  on_gui([widget] { g_object_unref(widget); });
}

std::expected<std::shared_ptr<MenuItem>, std::string> MenuItem::create(std::string id, std::string text,
                                                                       bool enabled) {
  if (id.empty()) return std::unexpected(std::string("a menu item needs an id"));
  GtkWidget* widget = call_on_gui([&] {
    GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
    // A new widget has a floating reference; sinking it makes it the MenuItem's own, apart from
    // the one a menu takes on append.
    g_object_ref_sink(item);
    gtk_widget_set_sensitive(item, enabled);
    gtk_widget_show(item);
    return item;
  });
  return std::shared_ptr<MenuItem>(new MenuItem(std::move(id), std::move(text), widget));
}

Menu::Menu(GtkWidget* widget, std::shared_ptr<MenuDispatch> dispatch, std::vector<std::string> ids)
    : widget_(widget), dispatch_(std::move(dispatch)), ids_(std::move(ids)) {}

Menu::~Menu() {
  GtkWidget* widget = widget_;
  // The items' own holders may outlive the menu; the menu lets them go first.
  on_gui([widget] {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  });
}

std::expected<std::shared_ptr<Menu>, std::string> Menu::with_items(std::span<const std::shared_ptr<MenuItem>> items) {
  for (const auto& item : items)
    if (!item) return std::unexpected(std::string("a menu item is missing"));
  auto dispatch = std::make_shared<MenuDispatch>();
  auto made = call_on_gui([&]() -> std::expected<GtkWidget*, std::string> {
    // Every item is checked before the first is appended, so a refusal leaves the items as they
    // were.
    for (const auto& item : items)
      if (gtk_widget_get_parent(item->widget_))
        return std::unexpected(fmt::format("the menu item '{}' is already in a menu", item->id()));
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const auto& item : items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item->widget_);
      g_signal_connect_data(item->widget_, "activate", G_CALLBACK(on_item_activate),
                            new Activation{dispatch, item->id()},
                            [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
                            GConnectFlags{});
    }
    gtk_widget_show(menu);
    return menu;
  });
  if (!made) return std::unexpected(made.error());
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item->id());
  auto menu = std::shared_ptr<Menu>(new Menu(*made, std::move(dispatch), std::move(ids)));
  // Keeps the items alive as long as the menu, even if the caller drops them.
  menu->items_.assign(items.begin(), items.end());
  return menu;
}

void Menu::on_activate(std::function<void(const MenuEvent&)> handler) {
  // Set on the GUI thread, where on_item_activate reads it, so no lock is needed. A later call
  // replaces the earlier handler.
  call_on_gui([&] { dispatch_->handler = std::move(handler); });
}

// --- tray icons ---

struct TrayIcon::Native {
  const IndicatorLibrary* library = nullptr;
  GObjectHolder<GObject> indicator;
  std::shared_ptr<Menu> menu;
  TrayIconEventHandler on_tray_icon_event;  // kept; the indicator reports no clicks

  ~Native() {
    // Leaves the desktop's tray at once rather than whenever the host notices.
    if (indicator) library->set_status(indicator.get(), status_passive);
    // Members are destroyed in reverse order, which would release the menu before the indicator
    // that shows it. Resetting here lets the indicator go first.
    indicator.reset();
  }
};

TrayIcon::TrayIcon(std::string id, std::unique_ptr<Native> native) : id_(std::move(id)), native_(std::move(native)) {}

// Defined here because Native is incomplete in the header and unique_ptr needs the full type to
// delete it.
TrayIcon::~TrayIcon() = default;

TrayIconBuilder& TrayIconBuilder::id(std::string id) {
  id_ = std::move(id);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::icon(Image icon) {
  icon_ = std::move(icon);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::menu(std::shared_ptr<Menu> menu) {
  menu_ = std::move(menu);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_menu_event(MenuEventHandler handler) {
  on_menu_event_ = std::move(handler);
  return *this;
}
TrayIconBuilder& TrayIconBuilder::on_tray_icon_event(TrayIconEventHandler handler) {
  on_tray_icon_event_ = std::move(handler);
  return *this;
}

std::expected<std::string, std::string> TrayIconBuilder::build(App& app) {
  auto library = load_indicator_library();
  if (!library) return std::unexpected(library.error());
  std::string id = id_.value_or("");
  // An empty id counts as none. The first generated id for owner "org.demo" is "org.demo-tray-1",
  // or "tray-1" without an owner.
  if (id.empty()) {
    const std::string& owner = app.context().identifier;
    id = fmt::format("{}{}tray-{}", owner, owner.empty() ? "" : "-", ++tray_counter);
  }
  // An indicator always gets a menu; an empty one when none was given.
  if (!menu_) {
    auto empty = Menu::with_items({});
    if (!empty) return std::unexpected(empty.error());
    menu_ = std::move(*empty);
  }
  // Without a menu handler, one already set on the menu stays in place. The lambda copies the
  // handler but refers to the app, which must outlive the menu's activations.
  if (on_menu_event_) menu_->on_activate([&app, handler = on_menu_event_](const MenuEvent& event) {
    handler(app, event);
  });

  return call_on_gui([&]() -> std::expected<std::string, std::string> {
    // Owns whatever has been set up so far, so each early return below releases it.
    auto native = std::make_unique<TrayIcon::Native>();
    native->library = *library;
    native->menu = menu_;
    native->on_tray_icon_event = on_tray_icon_event_;
    IconFile icon_file;
    if (icon_) {
      auto file = write_icon_file(*icon_, app.context().identifier, id);
      if (!file) return std::unexpected(file.error());
      icon_file = std::move(*file);
    }
    // The icon is named without its extension, and its folder is passed as the theme path to look
    // it up in. Without an image the name is empty and the path null.
    GObject* indicator = (*library)->new_with_path(id.c_str(), icon_file.name.c_str(), category_application_status,
                                                   icon_file.folder.empty() ? nullptr : icon_file.folder.c_str());
    if (!indicator) return std::unexpected(std::string("the tray indicator could not be created"));
    native->indicator = adopt_ref(indicator);
    // A new indicator starts passive, so title and menu are in place before the active status
    // makes it appear.
    if (title_) (*library)->set_title(indicator, title_->c_str());
    (*library)->set_menu(indicator, GTK_MENU(menu_->widget()));
    (*library)->set_status(indicator, status_active);
    static_cast<Application&>(app).add_tray(std::shared_ptr<TrayIcon>(new TrayIcon(id, std::move(native))));
    return id;
  });
}

}  // namespace shell
