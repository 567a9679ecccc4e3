#include "app/window/webkit_hooks.h"

#include <webkit2/webkit2.h>

#include "app/media_permission/permission_prompt.h"
#include "app/recovery/recovery_handlers.h"

namespace orbitdesk {

void install_webkit_hooks(WebKitWebView* view) {
  if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_webrtc(settings, TRUE);
  }
  // Plain connections, ahead of WebKit's own class handlers; the handlers
  // keep no state of their own and stay for the view's lifetime.
  const auto flags = static_cast<GConnectFlags>(0);
  g_signal_connect_data(view, "permission-request", G_CALLBACK(on_webview_permission_request), nullptr, nullptr,
                        flags);
  g_signal_connect_data(view, "load-failed", G_CALLBACK(on_webview_load_failed), nullptr, nullptr, flags);
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr, nullptr,
                        flags);
}

}  // namespace orbitdesk
