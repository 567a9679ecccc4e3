#pragma once
// The host that camera, microphone and recovery decisions are made for: the
// host of the view's current address, whatever frame asked.
#include <string>
#include <string_view>

namespace orbitdesk {

// The host of `address` as the URL parser writes it (lower case, IDNA form);
// the empty text when the address does not parse or has no host. Scheme and
// port play no part, so http and https of one site share their decisions.
std::string request_host(std::string_view address);

}  // namespace orbitdesk
