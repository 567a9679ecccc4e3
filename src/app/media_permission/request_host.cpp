/*
 * Extracts the host from an address and turns each failure into the empty text.
 */
#include "app/media_permission/request_host.h"

#include "shell/url.h"

namespace orbitdesk {

std::string request_host(std::string_view address) {
  auto url = shell::Url::parse(address);
  if (!url || !url->host()) return {};
  return *url->host();
}

}  // namespace orbitdesk
