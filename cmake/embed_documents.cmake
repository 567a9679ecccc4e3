# Writes a C++ source that defines embedded_documents() with the given files.
# Inputs: OUT, APP, BUILD, CAPABILITY, TRAY_ICON. The bundle icon is the first
# entry of "bundle"."icon" in the build configuration, relative to its folder.
include("${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")

file(READ "${BUILD}" build_text)
string(JSON bundle_icon ERROR_VARIABLE icon_error GET "${build_text}" bundle icon 0)
if(icon_error)
  message(FATAL_ERROR "${BUILD}: no bundle icon (\"bundle\": {\"icon\": [...]}): ${icon_error}")
endif()
get_filename_component(build_dir "${BUILD}" DIRECTORY)
get_filename_component(bundle_icon_path "${bundle_icon}" ABSOLUTE BASE_DIR "${build_dir}")

lumo_bytes_literal("${APP}" app_bytes)
lumo_bytes_literal("${BUILD}" build_bytes)
lumo_bytes_literal("${CAPABILITY}" capability_bytes)
lumo_bytes_literal("${bundle_icon_path}" window_icon_bytes)
lumo_bytes_literal("${TRAY_ICON}" tray_icon_bytes)

file(WRITE "${OUT}.tmp" "// Generated from the configuration documents; do not edit.
#include \"lib/embedded_documents.h\"

namespace {
const unsigned char app_config[] = {${app_bytes}};
const unsigned char build_config[] = {${build_bytes}};
const unsigned char capability[] = {${capability_bytes}};
const unsigned char window_icon[] = {${window_icon_bytes}};
const unsigned char tray_icon[] = {${tray_icon_bytes}};

std::string_view text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size - 1};
}
}  // namespace

namespace orbitdesk {
const EmbeddedDocuments& embedded_documents() {
  static const EmbeddedDocuments documents{
      text(app_config, sizeof app_config),
      text(build_config, sizeof build_config),
      text(capability, sizeof capability),
      {window_icon, sizeof window_icon - 1},
      {tray_icon, sizeof tray_icon - 1},
  };
  return documents;
}
}  // namespace orbitdesk
")
file(RENAME "${OUT}.tmp" "${OUT}")
