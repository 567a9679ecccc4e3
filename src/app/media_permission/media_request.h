#pragma once
// What a page asks for and how the answer is chosen, apart from GTK and WebKit.
#include <optional>
#include <string>

#include "app/media_permission/permission_memory.h"

namespace orbitdesk {

// The kinds of WebKit permission request that matter here.
enum class PermissionRequestKind {
  DeviceInfo,  // device labels for enumerateDevices()
  UserMedia,   // camera and/or microphone capture
  Other,       // geolocation, notifications, pointer lock, ...
};

struct MediaRequest {
  PermissionRequestKind kind = PermissionRequestKind::Other;
  std::string host;
  bool audio = false;
  bool video = false;
};

enum class PermissionAction { Allow, Deny, Prompt, LeaveToWebKit };

// "{host}|{audio 1/0}{video 1/0}": one remembered answer per host and set of
// devices, so allowing the microphone alone does not answer a request for
// camera and microphone.
std::string media_decision_key(const std::string& host, bool audio, bool video);

// Device labels follow an allowed capture of any device for the host; capture
// follows the remembered answer for its key or asks; the rest is WebKit's.
PermissionAction decide_permission_request(const MediaRequest& request, const MediaPermissionMemory& memory);

}  // namespace orbitdesk
