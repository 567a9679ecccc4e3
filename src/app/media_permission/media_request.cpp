/*
 * Chooses the answer to a permission request from remembered answers alone; it changes nothing,
 * and the caller carries out the result.
 */
#include "app/media_permission/media_request.h"

#include <cstdlib>

#include <fmt/format.h>

namespace orbitdesk {

// For example.com, the microphone alone gives "example.com|10" and both devices give
// "example.com|11".
std::string media_decision_key(const std::string& host, bool audio, bool video) {
  return fmt::format("{}|{}{}", host, audio ? 1 : 0, video ? 1 : 0);
}

PermissionAction decide_permission_request(const MediaRequest& request, const MediaPermissionMemory& memory) {
  switch (request.kind) {
    case PermissionRequestKind::DeviceInfo:
      // The "|" closes the host, so an answer for example.com.au does not count for example.com.
      return memory.has_allowed(fmt::format("{}|", request.host)) ? PermissionAction::Allow : PermissionAction::Deny;
    case PermissionRequestKind::Other:
      return PermissionAction::LeaveToWebKit;
    case PermissionRequestKind::UserMedia: {
      std::optional<bool> remembered = memory.recall(media_decision_key(request.host, request.audio, request.video));
      if (!remembered) return PermissionAction::Prompt;
      return *remembered ? PermissionAction::Allow : PermissionAction::Deny;
    }
  }
  std::abort();
}

}  // namespace orbitdesk
