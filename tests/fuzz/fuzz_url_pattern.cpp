// The address-pattern compiler on any text, and matching: the pattern
// against a few fixed addresses and against its own text read as an address.
#include "fuzz_input.h"
#include "shell/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  auto pattern = shell::compile_url_pattern(text);
  if (!pattern) return 0;
  for (const char* url : {"https://example.com/", "http://[::1]:8080/a/b?c=d#e", "https://a.b.example.com:444/x",
                          "mailto:a@b", "file:///etc/passwd"})
    (void)pattern->matches(std::string_view(url));
  (void)pattern->matches(text);
  (void)pattern->protocol();
  (void)pattern->hostname();
  (void)pattern->port();
  (void)pattern->pathname();
  (void)pattern->search();
  (void)pattern->hash();
  return 0;
}
