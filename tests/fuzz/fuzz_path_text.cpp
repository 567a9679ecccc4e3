// The path commands' text: the input's lines are the parts, the first one
// also the current folder (made absolute, as the process's is). Normalising
// and joining give normal text, which normalising again leaves alone; a
// resolved path is absolute and normal, without "." or ".." elements and
// without a trailing separator.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "shell/plugins/path_text.h"

namespace {

bool has_dot_element(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element == "." || element == "..") return true;
    start = end + 1;
  }
  return false;
}

void check_normal(const std::string& normal) {
  FUZZ_CHECK(!normal.empty());
  FUZZ_CHECK(shell::path_normalize(normal) == normal);
  FUZZ_CHECK(normal.find("//") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }

  for (const auto& part : parts) {
    const std::string normal = shell::path_normalize(part);
    check_normal(normal);
    FUZZ_CHECK(shell::path_is_absolute(normal) == shell::path_is_absolute(part));
  }
  check_normal(shell::path_join(parts));

  const std::string cwd = "/" + parts.front();
  const std::string resolved = shell::path_resolve(parts, cwd);
  FUZZ_CHECK(shell::path_is_absolute(resolved));
  check_normal(resolved);
  FUZZ_CHECK(resolved == "/" || !resolved.ends_with('/'));
  FUZZ_CHECK(!has_dot_element(resolved));
  return 0;
}
