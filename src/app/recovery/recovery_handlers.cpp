#include "app/recovery/recovery_handlers.h"

#include <string>

#include "app/media_permission/request_host.h"
#include "app/recovery/load_failure.h"
#include "app/recovery/recovery_page.h"
#include "app/recovery/reload_limiter.h"
#include "util/ui_language.h"

namespace orbitdesk {
namespace {

// The page stands in under `address`, so the history entry refers to the
// address that failed. The address is its base too: without one WebKit gives
// the document the address "about:blank", and the button's reload would show
// an empty page instead of trying the site again.
void show_recovery_page(WebKitWebView* view, const std::string& address) {
  const bool chinese = detect_chinese_locale() != UiLanguage::English;
  std::string page = recovery_page_html(request_host(address), chinese);
  webkit_web_view_load_alternate_html(view, page.c_str(), address.c_str(),
                                      address.empty() ? nullptr : address.c_str());
}

}  // namespace

gboolean on_webview_load_failed(WebKitWebView* view, WebKitLoadEvent, const gchar* failing_uri, GError* error,
                                gpointer) {
  std::string address = failing_uri ? failing_uri : "";
  const char* domain = error ? g_quark_to_string(error->domain) : nullptr;
  if (leaves_failure_to_webkit(domain ? domain : "", error ? error->code : 0, address)) return FALSE;
  show_recovery_page(view, address);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (try_begin_recovery()) {
    webkit_web_view_reload(view);
    return;
  }
  const char* uri = webkit_web_view_get_uri(view);
  show_recovery_page(view, uri ? uri : "");
}

}  // namespace orbitdesk
