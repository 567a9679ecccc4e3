/*
 * Reads capability documents and decides which page calls they admit. Parsing yields a plain
 * Capability, or a refusal whose JSON pointer is turned into a place in the source text.
 * CapabilitySet::add() then compiles labels, URLs and permissions into a Resolved entry, and
 * admits() checks a call against those entries. A call that no applicable entry allows is refused.
 */
#include "shell/capability.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/json_document.h"
#include "shell/json_place.h"
#include "shell/permission_table.h"
#include "shell/url.h"
#include "shell/url_pattern.h"
#include "shell/wildcard.h"

namespace shell {

namespace {

using nlohmann::json;

// With an empty parent, the key "local" gives "/local", a pointer from the document's root.
std::string member_pointer(std::string_view parent, const char* key) {
  return fmt::format("{}/{}", parent, json_pointer_token(key));
}

// An absent optional member reads as an empty string, so callers cannot tell it from one written
// as "". A missing required member has no place in the text, hence its empty pointer.
std::expected<std::string, JsonRefusal> string_member(const json& object, const char* key, bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) return std::unexpected(JsonRefusal{fmt::format("capability: missing \"{}\"", key), ""});
    return std::string();
  }
  if (!it->is_string())
    return std::unexpected(
        JsonRefusal{fmt::format("capability: \"{}\" must be a string", key), member_pointer("", key)});
  return it->get<std::string>();
}

// One wrong element refuses the whole list, and the pointer names that element: a number in second
// place of "webviews" gives "/webviews/1". An empty array is accepted.
std::expected<std::vector<std::string>, JsonRefusal> string_list(const json& value, std::string_view where,
                                                             const std::string& pointer) {
  const std::string message = fmt::format("capability: {} must be a list of strings", where);
  if (!value.is_array()) return std::unexpected(JsonRefusal{message, pointer});
  std::vector<std::string> out;
  for (std::size_t index = 0; index < value.size(); ++index) {
    if (!value[index].is_string()) return std::unexpected(JsonRefusal{message, fmt::format("{}/{}", pointer, index)});
    out.push_back(value[index].get<std::string>());
  }
  return out;
}

// A permission is a name, or an object that names it. An object that
// carries more than its name (argument scopes) is refused: dropping the
// restriction silently would admit more than the document says.
std::expected<std::string, JsonRefusal> permission_entry(const json& item, const std::string& pointer) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_object()) {
    auto id = item.find("identifier");
    if (id == item.end() || !id->is_string())
      return std::unexpected(JsonRefusal{"capability: a permission object needs a string \"identifier\"", pointer});
    if (item.size() != 1)
      return std::unexpected(JsonRefusal{
          fmt::format("capability: permission \"{}\": scopes are not supported", id->get<std::string>()), pointer});
    return id->get<std::string>();
  }
  return std::unexpected(JsonRefusal{"capability: \"permissions\" entries must be strings or objects", pointer});
}

// Stops at the first fault. Optional members that are absent keep the defaults of Capability,
// apart from the description, which becomes empty, and members not looked up here are ignored.
std::expected<Capability, JsonRefusal> read_capability(const json& document) {
  if (!document.is_object()) return std::unexpected(JsonRefusal{"capability: expected a JSON object", ""});
  Capability capability;
  auto identifier = string_member(document, "identifier", true);
  if (!identifier) return std::unexpected(identifier.error());
  capability.identifier = std::move(*identifier);
  auto description = string_member(document, "description", false);
  if (!description) return std::unexpected(description.error());
  capability.description = std::move(*description);

  if (auto it = document.find("webviews"); it != document.end()) {
    auto labels = string_list(*it, "\"webviews\"", "/webviews");
    if (!labels) return std::unexpected(labels.error());
    capability.webviews = std::move(*labels);
  }
  if (auto it = document.find("permissions"); it != document.end()) {
    if (!it->is_array())
      return std::unexpected(JsonRefusal{"capability: \"permissions\" must be a list", "/permissions"});
    for (std::size_t index = 0; index < it->size(); ++index) {
      auto permission = permission_entry((*it)[index], fmt::format("/permissions/{}", index));
      if (!permission) return std::unexpected(permission.error());
      capability.permissions.push_back(std::move(*permission));
    }
  }
  if (auto it = document.find("local"); it != document.end()) {
    if (!it->is_boolean()) return std::unexpected(JsonRefusal{"capability: \"local\" must be true or false", "/local"});
    capability.local = it->get<bool>();
  }
  if (auto it = document.find("remote"); it != document.end()) {
    if (!it->is_object()) return std::unexpected(JsonRefusal{"capability: \"remote\" must be an object", "/remote"});
    if (auto urls = it->find("urls"); urls != it->end()) {
      auto list = string_list(*urls, "\"remote\".\"urls\"", "/remote/urls");
      if (!list) return std::unexpected(list.error());
      capability.remote_urls = std::move(*list);
    }
  }
  return capability;
}

}  // namespace

std::expected<Capability, std::string> parse_capability(std::string_view json_text) {
  auto document = parse_json_document(json_text);
  if (!document) return std::unexpected("capability: " + document.error());
  auto capability = read_capability(*document);
  if (!capability)
    return std::unexpected(capability.error().message + json_value_place(json_text, capability.error().pointer));
  // The refusal's pointer is resolved against the original text above, because the parsed document
  // no longer carries line positions.
  return std::move(*capability);
}

// One capability in compiled form, so that patterns and permission names are worked out once when
// it is added and not on each call.
struct CapabilitySet::Resolved {
  std::vector<WildcardPattern> labels;
  bool local = true;
  std::vector<UrlPattern> remote;
  // The transparent comparison lets admits() look up a string_view without building a string.
  std::set<std::string, std::less<>> allowed;
  std::set<std::string, std::less<>> denied;

  // The label must match in either case, so a capability without webviews applies to no window.
  // After that, a local page depends on the local flag alone and a remote one on the URL patterns
  // alone; a remote page whose URL did not parse matches nothing.
  bool applies_to(std::string_view label, const CallOrigin& origin, const std::optional<Url>& page) const {
    if (!std::ranges::any_of(labels, [&](const WildcardPattern& p) { return p.matches(label); })) return false;
    if (origin.local) return local;
    return page && std::ranges::any_of(remote, [&](const UrlPattern& p) { return p.matches(*page); });
  }
};

// The entry is built aside and appended only when every URL and permission has resolved, so a
// failure leaves the set as it was. Adding the same identifier again appends another entry and
// replaces none.
std::expected<void, std::string> CapabilitySet::add(const Capability& capability) {
  auto resolved = std::make_shared<Resolved>();
  resolved->local = capability.local;
  for (const auto& label : capability.webviews) resolved->labels.push_back(wildcard_pattern(label));
  for (const auto& url : capability.remote_urls) {
    auto pattern = compile_url_pattern(url);
    if (!pattern)
      return std::unexpected(fmt::format("capability {}: {}", capability.identifier, pattern.error()));
    resolved->remote.push_back(std::move(*pattern));
  }
  for (const auto& permission : capability.permissions) {
    auto commands = resolve_permission(permission);
    if (!commands) return std::unexpected(fmt::format("capability {}: {}", capability.identifier, commands.error()));
    // A permission's commands all go to one side, and a command may end up on both; admits() then
    // lets the denial win.
    auto& into = is_deny_permission(permission) ? resolved->denied : resolved->allowed;
    into.insert(commands->begin(), commands->end());
  }
  entries_.push_back(std::move(resolved));
  return {};
}

bool CapabilitySet::admits(std::string_view label, const CallOrigin& origin, std::string_view command) const {
  std::optional<Url> page;
  if (!origin.local) {
    // Parsed once here for all entries. On failure the page stays empty, and no entry applies to
    // the remote call.
    if (auto parsed = Url::parse(origin.url)) page = std::move(*parsed);
  }
  bool allowed = false;
  for (const auto& entry : entries_) {
    if (!entry->applies_to(label, origin, page)) continue;
    // A denial wins over any allowance for the same window and page.
    if (entry->denied.contains(command)) return false;
    // The loop goes on after an allowance because a later entry may still deny: if the first entry
    // allows a command and the second denies it, the answer is false.
    allowed = allowed || entry->allowed.contains(command);
  }
  return allowed;
}

}  // namespace shell
