#pragma once
// The permission model: capability records, the permission table that
// resolves permission names to commands, and the admission of page calls.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> webviews;         // label patterns: "main", "main-*"
  std::vector<std::string> permissions;      // permission names, in order
  bool local = true;                         // applies to local content
  std::vector<std::string> remote_urls;      // URL patterns of admitted remote origins
};

// Reads a capability document.
std::expected<Capability, std::string> parse_capability(std::string_view json_text);

// The commands a permission name allows (an "allow-"/"deny-" application
// permission, a "core:..." or "plugin-name:..." permission or set).
// Unknown names are an error.
std::expected<std::vector<std::string>, std::string> resolve_permission(std::string_view permission);

// Where a calling page is: the local-content scheme, or a remote address.
struct CallOrigin {
  bool local = false;
  std::string url;  // the page's address
};

class CapabilitySet {
 public:
  // Resolves the capability's permissions; an unknown permission or a bad
  // URL pattern is an error.
  std::expected<void, std::string> add(const Capability& capability);
  // True when some capability admits `command` for the window label and origin.
  bool admits(std::string_view label, const CallOrigin& origin, std::string_view command) const;

 private:
  struct Resolved;
  std::vector<std::shared_ptr<const Resolved>> entries_;
};

}  // namespace shell
