// Process entry of the test program: the product program, except that its
// three documents are read at start from the files named by
// LUMO_TEST_APP_CONFIG, LUMO_TEST_BUILD_CONFIG and LUMO_TEST_CAPABILITY_CONFIG,
// so end-to-end tests can point it at a local server made at test time. The
// icons are the repository's. The product program never reads documents at
// run time; only this entry does.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "lib/app_entry.h"
#include "lib/embedded_documents.h"
#include "shell/process_start.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "[Lumo] test entry: %s\n", message.c_str());
  std::exit(2);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_named_file(const char* variable) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') fail(std::string(variable) + " is not set");
  return read_file(path);
}

std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

namespace orbitdesk {

const EmbeddedDocuments& embedded_documents() {
  // Read once, on first use (start-up, before any other thread exists), and
  // kept for the life of the process like compiled-in data.
  static const std::string app_config = read_named_file("LUMO_TEST_APP_CONFIG");
  static const std::string build_config = read_named_file("LUMO_TEST_BUILD_CONFIG");
  static const std::string capability = read_named_file("LUMO_TEST_CAPABILITY_CONFIG");
  static const std::string window_icon = read_file(LUMO_TEST_WINDOW_ICON);
  static const std::string tray_icon = read_file(LUMO_TEST_TRAY_ICON);
  static const EmbeddedDocuments documents{app_config, build_config, capability, bytes(window_icon),
                                           bytes(tray_icon)};
  return documents;
}

}  // namespace orbitdesk

int main() { return shell::start_process(orbitdesk::program_main); }
