// The application configuration reader on any text.
#include "config/lumo_config.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = orbitdesk::parse_app_config(fuzz_text(data, size));
  if (!config) {
    // An error always tells where reading stopped.
    FUZZ_CHECK(config.error().line >= 1 && config.error().column >= 1);
    FUZZ_CHECK(!config.error().message.empty());
  }
  return 0;
}
