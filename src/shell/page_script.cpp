/*
 * Turns embedded scripts and page calls into JavaScript source, with run-time values written in
 * only as JSON.
 */
#include "shell/page_script.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

std::string json_text(const nlohmann::json& value) {
  // The default strict handler would throw on invalid UTF-8; valid non-ASCII text stays unescaped.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

[[noreturn]] void wrong_values(const EmbeddedScript& script) {
  std::fprintf(stderr, "page script %.*s: values differ from its list in scripts.cmake\n",
               static_cast<int>(script.name.size()), script.name.data());
  std::abort();
}

}  // namespace

std::string installed_text(const EmbeddedScript& script, std::initializer_list<ScriptValue> values) {
  // The counts must match first, since the loop below indexes both lists with one i.
  if (values.size() != script.values.size()) wrong_values(script);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values.begin()[i].first != script.values[i]) wrong_values(script);
  if (!script.scoped) return std::string(script.text);
  std::string text = "(function () {\n";
  for (const auto& [name, value] : values) {
    text += "const ";
    text += name;
    text += " = ";
    text += json_text(value);
    text += ";\n";
  }
  text += script.text;
  // The leading line break keeps a line comment at the script's end from swallowing the closing
  // brace.
  text += "\n})();\n";
  return text;
}

std::string page_call(std::string_view function, std::initializer_list<nlohmann::json> arguments) {
  std::string text(function);
  text += '(';
  bool first = true;
  for (const auto& argument : arguments) {
    // With arguments 1 and "a", f becomes f(1, "a").
    if (!first) text += ", ";
    first = false;
    text += json_text(argument);
  }
  text += ')';
  return text;
}

}  // namespace shell
