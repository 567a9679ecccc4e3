// Where a JSON document ends, in every reader of outside text that reads
// one: a page call's command name and its body in both forms, the build
// configuration, the capability document and the window-state file. The
// JSON library stops at a NUL byte as if the text ended there; a reader must
// still refuse the NUL and whatever follows it, and say where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "shell/call_arguments.h"
#include "shell/capability.h"
#include "shell/config.h"
#include "shell/page_call_text.h"
#include "shell/plugins/window_state.h"

#include "file_text.h"

namespace {

// The error, or "" when the text was read.
template <class Result>
std::string error_of(const Result& result) {
  return result ? std::string() : result.error();
}

const std::string call_head = std::string(32, 'k') + std::string(32, 't') + "jhttps://example.com/page\n";

struct Reader {
  const char* name;
  std::string document;  // a text the reader accepts
  // Reads `document` as the reader does: the error, or "" when read.
  std::function<std::string(const std::string& document)> read;
};

// " at line L column C" of the byte at `offset`.
std::string place_of(const std::string& text, std::size_t offset) {
  const auto before = std::string_view(text).substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
}

TEST(ReaderDocumentEnd, ANulByteAndWhatFollowsAreTrailingCharacters) {
  const Reader readers[] = {
      {"call body", R"({"a": [1, "x"]})",
       [](const std::string& body) { return error_of(shell::read_call_arguments("echo", body, false)); }},
      {"call bytes", "[1, 2, 255]",
       [](const std::string& body) { return error_of(shell::read_call_arguments("echo", body, true)); }},
      {"command name", R"("plugin:shell|open")",
       [](const std::string& name) { return error_of(shell::read_call(call_head + name + "\n{}")); }},
      {"build configuration", read_file(LUMO_SOURCE_DIR "/config/orbitdesk.conf.json"),
       [](const std::string& text) { return error_of(shell::parse_config(text)); }},
      {"capability document", read_file(LUMO_SOURCE_DIR "/config/capabilities/lumo-capability.json"),
       [](const std::string& text) { return error_of(shell::parse_capability(text)); }},
      {"window-state file", "{\"main\": {\"width\": 800, \"height\": 600}}\n",
       [](const std::string& text) { return error_of(shell::window_states_from_json(text)); }},
  };
  const std::string nul(1, '\0');
  // After the value: a NUL and a second document, a NUL alone, whitespace
  // then a NUL, and a NUL then only whitespace.
  const std::string tails[] = {nul + R"({"b")", nul, " \t" + nul, nul + "  "};
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.name);
    EXPECT_EQ(reader.read(reader.document), "");
    for (const auto& tail : tails) {
      SCOPED_TRACE(::testing::PrintToString(tail));
      const std::string text = reader.document + tail;
      const std::string error = reader.read(text);
      const std::string wanted = "trailing characters" + place_of(text, reader.document.size() + tail.find('\0'));
      EXPECT_NE(error.find(wanted), std::string::npos) << error << "\nwanted: " << wanted;
    }
  }
}

}  // namespace
