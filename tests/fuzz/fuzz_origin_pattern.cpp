// The origin pattern of a configured address: every literal http(s) origin
// gets one, and the pattern compiles, admits the address it was made from
// and any other address of that origin, and no address of another host or
// port.
#include <string>

#include "fuzz_input.h"
#include "lib/origin_pattern.h"
#include "shell/url.h"
#include "shell/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz_text(data, size));
  const auto pattern = orbitdesk::origin_pattern(text);
  const auto url = shell::Url::parse(text);
  const bool web = url && (url->scheme() == "http" || url->scheme() == "https") && url->host();
  if (!pattern) {
    // Only a host that would read as a wildcard or group may be refused.
    FUZZ_CHECK(!web || url->host()->find_first_of("*?(){}\\") != std::string::npos);
    return 0;
  }
  FUZZ_CHECK(web);
  const auto compiled = shell::compile_url_pattern(*pattern);
  FUZZ_CHECK(compiled.has_value());
  FUZZ_CHECK(compiled->matches(*url));
  FUZZ_CHECK(compiled->matches(std::string_view(url->origin() + "/another/path?q=1#f")));

  const std::string& host = *url->host();
  const std::string port = url->port() ? ":" + std::to_string(*url->port()) : "";
  if (!host.starts_with('[')) {
    // One more label in front: another host, never admitted.
    auto other = shell::Url::parse(url->scheme() + "://x" + host + port + "/");
    if (other && other->host() != url->host()) FUZZ_CHECK(!compiled->matches(*other));
  }
  auto other_port = shell::Url::parse(url->scheme() + "://" + host + ":" +
                                      std::to_string(url->port_or_default().value_or(0) == 1 ? 2 : 1) + "/");
  if (other_port) FUZZ_CHECK(!compiled->matches(*other_port));
  return 0;
}
