/*
 * Looks up remembered answers in an ordered map, by exact key or by key prefix; the free functions
 * apply this to the calling thread's own memory.
 */
#include "app/media_permission/permission_memory.h"

namespace orbitdesk {

// Nothing means no answer is recorded, which callers must keep apart from a recorded deny (false).
std::optional<bool> MediaPermissionMemory::recall(const std::string& key) const {
  auto found = decisions_.find(key);
  if (found == decisions_.end()) return std::nullopt;
  return found->second;
}

// With "a.com|01" denied and "a.com|10" allowed, the prefix "a.com|" passes the first and returns
// true at the second.
bool MediaPermissionMemory::has_allowed(std::string_view prefix) const {
  // Keys sharing the prefix sort together from the prefix itself onwards.
  for (auto it = decisions_.lower_bound(prefix); it != decisions_.end() && it->first.starts_with(prefix); ++it)
    if (it->second) return true;
  return false;
}

MediaPermissionMemory& media_permission_memory() {
  // A call from another thread would get a separate, empty memory.
  thread_local MediaPermissionMemory memory;
  return memory;
}

void remember_media_permission(const std::string& key, bool allow) { media_permission_memory().remember(key, allow); }

std::optional<bool> recall_media_permission(const std::string& key) { return media_permission_memory().recall(key); }

bool has_allowed_media_permission(std::string_view prefix) { return media_permission_memory().has_allowed(prefix); }

}  // namespace orbitdesk
