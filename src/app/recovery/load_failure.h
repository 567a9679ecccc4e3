#pragma once
// Which failed loads get the recovery page.
#include <string_view>

namespace orbitdesk {

// True for failures that are WebKit's to handle: a cancelled load (network
// error 302), any policy or plugin error, and "about:" addresses. The domain
// is the error's domain name, such as "WebKitNetworkError".
bool leaves_failure_to_webkit(std::string_view error_domain, int error_code, std::string_view failing_address);

}  // namespace orbitdesk
