# Writes a C++ source that maps each page script's file stem to its text.
# Inputs: OUT, SCRIPTS (a list of .js files).
include("${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake")
set(arrays "")
set(entries "")
set(index 0)
foreach(script IN LISTS SCRIPTS)
  get_filename_component(stem "${script}" NAME_WE)
  lumo_bytes_literal("${script}" bytes)
  string(APPEND arrays "const unsigned char script_${index}[] = {${bytes}};\n")
  string(APPEND entries "      {\"${stem}\", {reinterpret_cast<const char*>(script_${index}), sizeof script_${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from src/inject/*.js; do not edit.
#include \"inject/scripts.h\"
#include <map>
#include <string>

namespace {
${arrays}}  // namespace

namespace orbitdesk {
std::optional<std::string_view> inject_script(std::string_view name) {
  static const std::map<std::string, std::string_view, std::less<>> scripts{
${entries}  };
  auto it = scripts.find(name);
  if (it == scripts.end()) return std::nullopt;
  return it->second;
}
}  // namespace orbitdesk
")
file(RENAME "${OUT}.tmp" "${OUT}")
