#include "shell/page_script.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {

std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string scoped_script(const EmbeddedScript& script, std::initializer_list<ScriptValue> values) {
  bool same = values.size() == script.values.size();
  for (std::size_t i = 0; same && i < values.size(); ++i) same = values.begin()[i].first == script.values[i];
  if (!same) {
    std::fprintf(stderr, "page script %.*s: values differ from its list in scripts.cmake\n",
                 static_cast<int>(script.name.size()), script.name.data());
    std::abort();
  }
  std::string text = "(function () {\n";
  for (const auto& [name, value] : values) {
    text += "const ";
    text += name;
    text += " = ";
    text += json_text(value);
    text += ";\n";
  }
  text += script.text;
  text += "\n})();\n";
  return text;
}

std::string page_call(std::string_view function, std::initializer_list<nlohmann::json> arguments) {
  std::string text(function);
  text += '(';
  bool first = true;
  for (const auto& argument : arguments) {
    if (!first) text += ", ";
    first = false;
    text += json_text(argument);
  }
  text += ')';
  return text;
}

}  // namespace shell
