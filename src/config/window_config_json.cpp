/*
 * Copies a WindowConfig field by field into a JSON object, each key spelled like its member. It is
 * a single pass that reads only its argument and branches only for `title`. A field added to
 * WindowConfig stays out of the JSON until it gets a line here.
 */
#include "config/window_config_json.h"

namespace orbitdesk {

std::expected<nlohmann::json, std::string> serialize_window_config(const WindowConfig& config) {
  // nlohmann::json's object is a std::map: keys come out in byte order
  // whatever the order of insertion here (declared order).
  nlohmann::json object = nlohmann::json::object();
  object["url"] = config.url;
  object["hide_title_bar"] = config.hide_title_bar;
  object["transparent_title_bar"] = config.transparent_title_bar;
  object["hide_window_decorations"] = config.hide_window_decorations;
  object["fullscreen"] = config.fullscreen;
  object["maximize"] = config.maximize;
  object["width"] = config.width;
  object["height"] = config.height;
  object["resizable"] = config.resizable;
  object["url_type"] = config.url_type;
  object["always_on_top"] = config.always_on_top;
  object["dark_mode"] = config.dark_mode;
  object["disabled_web_shortcuts"] = config.disabled_web_shortcuts;
  object["activation_shortcut"] = config.activation_shortcut;
  object["hide_on_close"] = config.hide_on_close;
  object["incognito"] = config.incognito;
  object["restore_last_url"] = config.restore_last_url;
  object["password_autosave"] = config.password_autosave;
  // The key is present either way: no title gives null, while an empty title gives "", so a reader
  // can tell the two apart.
  object["title"] = config.title ? nlohmann::json(*config.title) : nlohmann::json(nullptr);
  object["enable_wasm"] = config.enable_wasm;
  object["new_window"] = config.new_window;
  object["start_to_tray"] = config.start_to_tray;
  object["force_internal_navigation"] = config.force_internal_navigation;
  object["internal_url_regex"] = config.internal_url_regex;
  object["enable_find"] = config.enable_find;
  object["navigation_buttons"] = config.navigation_buttons;
  object["hide_dock_icon"] = config.hide_dock_icon;
  object["site_styles"] = config.site_styles;
  // Kept as an unsigned integer, so the default is written 100, not 100.0 as the double fields
  // would be.
  object["zoom"] = config.zoom;
  object["min_width"] = config.min_width;
  object["min_height"] = config.min_height;
  object["ignore_certificate_errors"] = config.ignore_certificate_errors;
  // Converts to the success case; no path here fills the error string. Text goes in unchecked,
  // since nlohmann::json tests for valid UTF-8 only when the object is dumped.
  return object;
}

}  // namespace orbitdesk
