#pragma once
// The configuration documents and icons compiled into the program.
#include <cstddef>
#include <span>
#include <string_view>

namespace orbitdesk {

struct EmbeddedDocuments {
  std::string_view app_config;         // lumo.json
  std::string_view build_config;       // the shell's build configuration
  std::string_view capability;         // "lumo-capability"
  std::span<const unsigned char> window_icon_png;  // the bundle icon
  std::span<const unsigned char> tray_icon_png;    // the declared tray icon
};

// Defined by the generated source linked into each program.
const EmbeddedDocuments& embedded_documents();

}  // namespace orbitdesk
