/*
 * Turns the text of a configuration document into a Config, or into one error string that says
 * what was wrong and where. parse_config parses the text and walks down the nested objects, while
 * two small readers each fetch one optional member or sub-object. A failing reader returns a
 * message together with a JSON pointer to the member, and parse_config uses that pointer to find
 * the place in the original text. Reading stops at the first failure, so a half-filled Config is
 * not returned.
 */
#include "shell/config.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "shell/json_document.h"
#include "shell/json_place.h"

namespace shell {

namespace {

using nlohmann::json;

// "bundle.linux." and "depends": "/bundle/linux/depends".
std::string member_pointer(std::string_view path, const char* key) {
  std::string pointer;
  // Each round cuts one name off the front. For "bundle.linux." the first dot is at 6, so "bundle"
  // is taken and 7 characters go, then "linux" is taken and 6 go, which leaves the path empty. A
  // top-level member has an empty path and skips the loop.
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    pointer += '/';
    pointer += json_pointer_token(path.substr(0, dot));
    path.remove_prefix(dot == std::string_view::npos ? path.size() : dot + 1);
  }
  return pointer + "/" + json_pointer_token(key);
}

// Reads an optional member of the given kind; a wrong kind is an error
// naming the member's path.
template <typename T>
std::expected<std::optional<T>, JsonRefusal> optional_member(const json& object, const char* key,
                                                             std::string_view path) {
  auto it = object.find(key);
  // Absent and null both give an empty optional rather than an error, so callers cannot tell them
  // apart.
  if (it == object.end() || it->is_null()) return std::optional<T>{};
  // get throws when the JSON kind does not fit T, and the catch turns that into a refusal. For a
  // list with one wrong element the pointer leads to the list, not to the element.
  try {
    return std::optional<T>{it->get<T>()};
  } catch (const json::exception& e) {
    return std::unexpected(JsonRefusal{fmt::format("{}{}: {}", path, key, e.what()), member_pointer(path, key)});
  }
}

// Gives null for an absent or null member, otherwise a pointer into the parsed document. Nothing
// is copied, so the result is valid only while that document lives.
std::expected<const json*, JsonRefusal> optional_object(const json& object, const char* key, std::string_view path) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object())
    return std::unexpected(JsonRefusal{fmt::format("{}{}: expected an object", path, key), member_pointer(path, key)});
  return &*it;
}

}  // namespace

std::expected<Config, std::string> parse_config(std::string_view text) {
  auto parsed = parse_json_document(text);  // strict: one value, then only whitespace
  if (!parsed) return std::unexpected(parsed.error());
  const json& document = *parsed;
  if (!document.is_object())
    return std::unexpected("expected a JSON object at the top level" + json_value_place(text, ""));

  Config config;
  std::string error;
  // Moves a good value into its target, or stores the message with its place and returns false.
  // The calls are chained with ||, so the first refusal ends the chain and is the one reported.
  auto take = [&](auto&& result, auto& into) {
    if (!result) {
      error = result.error().message + json_value_place(text, result.error().pointer);
      return false;
    }
    into = std::move(*result);
    return true;
  };
  std::optional<std::string> identifier;
  if (!take(optional_member<std::string>(document, "productName", ""), config.product_name) ||
      !take(optional_member<std::string>(document, "identifier", ""), identifier) ||
      !take(optional_member<std::string>(document, "version", ""), config.version) ||
      !take(optional_member<std::string>(document, "mainBinaryName", ""), config.main_binary_name))
    return std::unexpected(error);
  // The one required member. An empty string is reported at the member itself, an absent or null
  // one with the empty pointer, which in JSON Pointer means the whole document.
  if (!identifier || identifier->empty())
    return std::unexpected("identifier: missing or empty" + json_value_place(text, identifier ? "/identifier" : ""));
  config.identifier = *identifier;

  // A section that is absent stays null here; its block below is skipped and the defaults in
  // Config stand.
  const json* build = nullptr;
  const json* app = nullptr;
  const json* bundle = nullptr;
  if (!take(optional_object(document, "build", ""), build) ||
      !take(optional_object(document, "app", ""), app) ||
      !take(optional_object(document, "bundle", ""), bundle))
    return std::unexpected(error);

  if (build) {
    std::optional<std::string> dist;
    if (!take(optional_member<std::string>(*build, "frontendDist", "build."), dist))
      return std::unexpected(error);
    config.frontend_dist = dist.value_or("");
  }
  if (app) {
    std::optional<bool> global_api;
    const json* security = nullptr;
    if (!take(optional_member<bool>(*app, "withGlobalApi", "app."), global_api) ||
        !take(optional_object(*app, "security", "app."), security))
      return std::unexpected(error);
    config.with_global_api = global_api.value_or(false);
    if (security) {
      std::optional<std::map<std::string, std::string>> headers;
      // The policy goes straight into its optional field, which keeps "absent" distinct from an
      // empty string.
      if (!take(optional_member<std::string>(*security, "csp", "app.security."), config.security.csp) ||
          !take(optional_member<std::map<std::string, std::string>>(*security, "headers", "app.security."),
                headers))
        return std::unexpected(error);
      config.security.headers = headers.value_or(std::map<std::string, std::string>{});
    }
  }
  if (bundle) {
    using List = std::vector<std::string>;
    std::optional<List> icon, resources, targets, depends;
    const json* linux_bundle = nullptr;
    // With "icon": "a.png" instead of a list, this chain stops at its first call: the message
    // starts with "bundle.icon: " and the pointer is "/bundle/icon".
    if (!take(optional_member<List>(*bundle, "icon", "bundle."), icon) ||
        !take(optional_member<List>(*bundle, "resources", "bundle."), resources) ||
        !take(optional_member<List>(*bundle, "targets", "bundle."), targets) ||
        !take(optional_object(*bundle, "linux", "bundle."), linux_bundle))
      return std::unexpected(error);
    config.bundle.icon = icon.value_or(List{});
    config.bundle.resources = resources.value_or(List{});
    config.bundle.targets = targets.value_or(List{});
    if (linux_bundle) {
      const json* deb = nullptr;
      // The prefix must match the real nesting, since it serves both the message and the search
      // for the place in the text.
      if (!take(optional_object(*linux_bundle, "deb", "bundle.linux."), deb)) return std::unexpected(error);
      if (deb) {
        if (!take(optional_member<List>(*deb, "depends", "bundle.linux.deb."), depends) ||
            !take(optional_member<std::string>(*deb, "desktopTemplate", "bundle.linux.deb."),
                  config.bundle.desktop_template))
          return std::unexpected(error);
        config.bundle.deb_depends = depends.value_or(List{});
      }
    }
  }
  return config;
}

}  // namespace shell
