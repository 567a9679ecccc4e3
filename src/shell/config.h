#pragma once
// The shell's build configuration record: identity, security and bundle
// settings of an application, read from its JSON document.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct SecurityConfig {
  std::optional<std::string> csp;              // null: no content-security policy
  std::map<std::string, std::string> headers;  // added to local content responses
};

struct BundleConfig {
  std::vector<std::string> icon;       // the first one is the default window icon
  std::vector<std::string> resources;
  std::vector<std::string> targets;
  std::vector<std::string> deb_depends;
  std::optional<std::string> desktop_template;
};

struct Config {
  std::optional<std::string> product_name;
  std::string identifier;
  std::optional<std::string> version;
  std::optional<std::string> main_binary_name;
  std::string frontend_dist;
  bool with_global_api = false;  // install the global page API object in pages
  SecurityConfig security;
  BundleConfig bundle;
};

// Reads the whole text as one JSON document; anything after it is an error.
// Errors name the place (line and column) and what was wrong.
std::expected<Config, std::string> parse_config(std::string_view text);

}  // namespace shell
