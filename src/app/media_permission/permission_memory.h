#pragma once
// Camera and microphone answers remembered for the rest of the run, never on
// disk: after a restart every site is asked again.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orbitdesk {

class MediaPermissionMemory {
 public:
  // Replaces an earlier answer under the same key.
  void remember(const std::string& key, bool allow) { decisions_[key] = allow; }
  std::optional<bool> recall(const std::string& key) const;
  // Whether some remembered answer under a key starting with `prefix` is an allow.
  bool has_allowed(std::string_view prefix) const;

 private:
  std::map<std::string, bool, std::less<>> decisions_;
};

// The GUI thread's own memory, shared by all windows (they all live there);
// used without locks, so only ever from that thread.
MediaPermissionMemory& media_permission_memory();

void remember_media_permission(const std::string& key, bool allow);
std::optional<bool> recall_media_permission(const std::string& key);
bool has_allowed_media_permission(std::string_view prefix);

}  // namespace orbitdesk
