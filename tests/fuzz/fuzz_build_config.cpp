// The build configuration reader on any text. A configuration read has an
// identifier, and came from a text with no NUL byte: JSON has none outside
// a string escape.
#include "fuzz_input.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  auto config = shell::parse_config(text);
  if (!config) return 0;
  FUZZ_CHECK(!config->identifier.empty());
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  return 0;
}
