// Reads the three compiled-in documents with the readers the program runs at
// start, so that a broken document stops the build instead of every launch
// of the installed program. Each error is printed as
// "FILE:LINE:COLUMN: message" (just "FILE: message" where the reader names no
// place), the form editors and build logs link to.
// Usage: check_documents APP_CONFIG BUILD_CONFIG CAPABILITY [STAMP]
// STAMP is written when all three read cleanly.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "config/lumo_config.h"
#include "shell/capability.h"
#include "shell/config.h"

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

void report(const std::string& path, std::size_t line, std::size_t column, const std::string& message) {
  std::cerr << path << ':' << line << ':' << column << ": " << message << '\n';
}

// The shell's readers end a message with " at line L column C" when they know
// the place; it moves to the front, where the file is named.
void report(const std::string& path, const std::string& message) {
  static const std::regex place(R"(^(.*) at line (\d+) column (\d+)$)");
  std::smatch parts;
  if (std::regex_match(message, parts, place))
    report(path, std::stoul(parts[2]), std::stoul(parts[3]), parts[1]);
  else
    std::cerr << path << ": " << message << '\n';
}

bool check_app_config(const std::string& path, const std::string& text) {
  auto config = orbitdesk::parse_app_config(text);
  if (config) return true;
  report(path, config.error().line, config.error().column, config.error().message);
  return false;
}

bool check_build_config(const std::string& path, const std::string& text) {
  auto config = shell::parse_config(text);
  if (config) return true;
  report(path, config.error());
  return false;
}

// The program reads the document and then adds it to its capability set,
// which resolves every permission name and address pattern: both must pass.
bool check_capability(const std::string& path, const std::string& text) {
  auto capability = shell::parse_capability(text);
  if (!capability) {
    report(path, capability.error());
    return false;
  }
  shell::CapabilitySet set;
  if (auto added = set.add(*capability); !added) {
    report(path, added.error());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: check_documents APP_CONFIG BUILD_CONFIG CAPABILITY [STAMP]\n";
    return 2;
  }
  bool (*const checks[])(const std::string&, const std::string&) = {check_app_config, check_build_config,
                                                                    check_capability};
  bool clean = true;
  for (int index = 0; index < 3; ++index) {
    const std::string path = argv[index + 1];
    auto text = read_file(path);
    if (!text) {
      std::cerr << path << ": cannot be read\n";
      clean = false;
      continue;
    }
    clean = checks[index](path, *text) && clean;
  }
  if (!clean) return 1;
  if (argc == 5) {
    std::ofstream stamp(argv[4], std::ios::trunc);
    if (!stamp) {
      std::cerr << argv[4] << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
