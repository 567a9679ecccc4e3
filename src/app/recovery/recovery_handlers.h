#pragma once
// The WebKit handlers that put the recovery page in place of a failed load or
// a dead content process. GUI thread only.
#include <webkit2/webkit2.h>

namespace orbitdesk {

// "load-failed": true when the recovery page is loading in place of the
// failing address; false leaves the failure to WebKit.
gboolean on_webview_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* failing_uri, GError* error,
                                gpointer);

// "web-process-terminated": reloads while the limiter allows, else shows the
// recovery page under the current address.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer);

}  // namespace orbitdesk
