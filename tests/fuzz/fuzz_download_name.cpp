// Download names: the name taken from any suggested text, then the first
// free variant of that name in a folder where it is taken already.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "util/download_file_name.h"

namespace {

// A private folder in $TMPDIR (the run script's work folder, removed with it).
const std::string& folder() {
  static const std::string made = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumo-fuzz-names-XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    return pattern;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = orbitdesk::download_file_name(fuzz_text(data, size));
  // A name is one piece of a path: never empty, never a way up or across.
  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);

  FUZZ_CHECK(name.find('\0') == std::string::npos);
  // The free variant is looked for only where the name was taken.
  const std::string taken = folder() + "/" + name;
  const int fd = ::open(taken.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  ::close(fd);
  const std::string free_path = orbitdesk::unique_download_path(taken);
  ::unlink(taken.c_str());
  // Another name in the same folder (the same one only at the counter's end).
  FUZZ_CHECK(free_path.starts_with(folder() + "/"));
  FUZZ_CHECK(free_path.find('/', folder().size() + 1) == std::string::npos);
  FUZZ_CHECK(free_path != taken || name.find("4294967295") != std::string::npos);
  return 0;
}
