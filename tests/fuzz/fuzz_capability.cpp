// The capability reader on any text, and what a read capability admits: its
// permissions resolved, its address patterns compiled and matched. A
// capability read came from a text with no NUL byte: JSON has none outside a
// string escape.
#include "fuzz_input.h"
#include "shell/capability.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  auto capability = shell::parse_capability(text);
  if (!capability) return 0;
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  shell::CapabilitySet set;
  if (!set.add(*capability)) return 0;
  for (const auto& label : capability->webviews) {
    (void)set.admits(label, {true, "app://localhost/"}, "plugin:shell|open");
    (void)set.admits(label, {false, "https://example.com/a?b#c"}, "download_file");
    for (const auto& url : capability->remote_urls) (void)set.admits(label, {false, url}, "set_zoom");
  }
  return 0;
}
