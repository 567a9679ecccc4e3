#pragma once
// The remote origins whose pages may call the application's commands: one
// URL pattern per origin of a "web" window.
#include <expected>
#include <string>
#include <vector>

#include "config/lumo_config.h"

namespace orbitdesk {

// "{scheme}://{host}{:port}/*" for an absolute http or https address with a
// literal host: path, query and fragment play no part, a default port is
// dropped, and every character of the host that the pattern syntax gives a
// meaning (the ':' of IPv6, '+') is escaped, so the pattern reads it as text. The pattern is checked with the shell's pattern
// compiler. Errors: the URL parser's or compiler's text, "Remote IPC requires
// a hostname", "Remote IPC requires a literal HTTP or HTTPS origin".
std::expected<std::string, std::string> origin_pattern(const std::string& url);

// The patterns of the windows whose "url_type" is "web", in window order and
// without repeats; the first failing window's error.
std::expected<std::vector<std::string>, std::string> configured_origin_patterns(const LumoConfig& config);

}  // namespace orbitdesk
