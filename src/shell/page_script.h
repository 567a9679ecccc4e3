#pragma once
// Page scripts as the program carries them, and the one way values reach
// them.
//
// Every script is a .js file (the shell's own in src/shell/scripts/, the
// product's in src/inject/), listed in a scripts.cmake beside them and
// compiled in as a named constant: a misspelt name does not build. A script
// may be several files, joined in their listed order, one line break between
// them (each file's own last line break is dropped).
//
// Values: a script that needs values known only at run time (a secret, a
// label, a permission) lists their names (VALUES in its scripts.cmake) and
// uses them as free names. `installed_text` declares each as a `const`
// holding its JSON text, in one function scope around the script; nothing
// else is ever substituted into a script's text. A script whose top-level
// names must not become the page's globals is SCOPED the same way, with no
// values.
//
// Code that calls into a page (evaluated, not installed) writes the call with
// `page_call`, its arguments as JSON.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace shell {

using ScriptValue = std::pair<std::string_view, nlohmann::json>;

struct EmbeddedScript {
  std::string_view name;                     // its name in scripts.cmake
  std::string_view text;                     // its files, joined
  std::span<const std::string_view> values;  // the names it is given, in order
  bool scoped = false;                       // installed in a scope of its own
};

// The text to install. A scoped script becomes "(function () {\n", one
// "const <name> = <JSON>;\n" per value, the script, "\n})();\n"; any other is
// its text as it stands. The values must be the script's, in its order:
// anything else is a mistake in the program and aborts.
std::string installed_text(const EmbeddedScript& script, std::initializer_list<ScriptValue> values = {});

// "<function>(<JSON>, <JSON>...)", an expression: `function` is a page
// expression ("window.history.back") or a script whose text is a function
// expression in parentheses. Text that is not valid UTF-8 is replaced, never
// thrown.
std::string page_call(std::string_view function, std::initializer_list<nlohmann::json> arguments = {});

}  // namespace shell
