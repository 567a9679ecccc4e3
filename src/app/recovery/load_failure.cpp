/*
 * Sorts failed loads by error domain, code and address into those left to WebKit and those that
 * get the recovery page.
 */
#include "app/recovery/load_failure.h"

namespace orbitdesk {

bool leaves_failure_to_webkit(std::string_view error_domain, int error_code, std::string_view failing_address) {
  constexpr int cancelled = 302;
  if (error_domain == "WebKitNetworkError" && error_code == cancelled) return true;
  if (error_domain == "WebKitPolicyError" || error_domain == "WebKitPluginError") return true;
  return failing_address.starts_with("about:");
}

}  // namespace orbitdesk
