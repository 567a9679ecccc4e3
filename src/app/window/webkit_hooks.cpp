#include "app/window/webkit_hooks.h"

namespace orbitdesk {

void install_webkit_hooks(WebKitWebView* view) {
  // The camera and microphone prompt and the recovery page (load failures and
  // crashes of the content process) install here.
  (void)view;
}

}  // namespace orbitdesk
