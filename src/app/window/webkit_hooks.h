#pragma once
// The direct WebKitGTK hooks of every web view, installed right after its
// window is built, on the GUI thread.
typedef struct _WebKitWebView WebKitWebView;

namespace orbitdesk {

void install_webkit_hooks(WebKitWebView* view);

}  // namespace orbitdesk
