// The capability reader on any text, and what a read capability admits: its
// permissions resolved, its address patterns compiled and matched.
#include "fuzz_input.h"
#include "shell/capability.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto capability = shell::parse_capability(fuzz_text(data, size));
  if (!capability) return 0;
  shell::CapabilitySet set;
  if (!set.add(*capability)) return 0;
  for (const auto& label : capability->webviews) {
    (void)set.admits(label, {true, "app://localhost/"}, "plugin:shell|open");
    (void)set.admits(label, {false, "https://example.com/a?b#c"}, "download_file");
    for (const auto& url : capability->remote_urls) (void)set.admits(label, {false, url}, "set_zoom");
  }
  return 0;
}
