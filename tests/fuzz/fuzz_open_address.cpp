// The opener's address rule on any text. Whatever it admits is one clean
// token (no control character or space that could start a second line or a
// second argument) of an admitted scheme.
#include <string>

#include "fuzz_input.h"
#include "shell/plugins/open_rule.h"

namespace {

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if ((text[i] | 0x20) != scheme[i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  if (!shell::check_open_address(text)) return 0;
  for (char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
  FUZZ_CHECK(starts_with_scheme(text, "http") || starts_with_scheme(text, "https") ||
             starts_with_scheme(text, "mailto") || starts_with_scheme(text, "tel"));
  return 0;
}
