// The build configuration reader on any text.
#include "fuzz_input.h"
#include "shell/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = shell::parse_config(fuzz_text(data, size));
  if (config) FUZZ_CHECK(!config->identifier.empty());
  return 0;
}
