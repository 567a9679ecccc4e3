// The address parser on any text, and resolution of one text against
// another (the input split at its first line feed: base, then reference).
// What the parser or the resolution writes out reads back as the same
// address.
#include <string>

#include "fuzz_input.h"
#include "shell/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  const auto split = text.find('\n');
  const std::string_view base_text = text.substr(0, split);
  const std::string_view reference = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);

  auto base = shell::Url::parse(base_text);
  if (!base) return 0;
  const std::string written = base->to_string();
  auto again = shell::Url::parse(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->to_string() == written);
  (void)base->origin();
  (void)base->port_or_default();
  if (auto joined = base->join(reference)) {
    const std::string joined_text = joined->to_string();
    auto joined_again = shell::Url::parse(joined_text);
    FUZZ_CHECK(joined_again.has_value());
    FUZZ_CHECK(joined_again->to_string() == joined_text);
    (void)joined->same_origin(*base);
  }
  return 0;
}
