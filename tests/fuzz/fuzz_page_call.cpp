// A page call's text as the bridge reads it (key, token, body form, address,
// command name, body), two ways. The input as a whole text: it is read or
// refused, and a call read from it gives back the text's own parts. The input
// as the parts of a call: written as the bridge's script writes one, the text
// reads back to the same parts.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_input.h"
#include "shell/page_call_text.h"

namespace {

// `part` lies inside `text`.
bool inside(std::string_view part, std::string_view text) {
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

void read_any_text(std::string_view text) {
  auto call = shell::read_call(text);
  if (!call) {
    FUZZ_CHECK(!call.error().empty());
    return;
  }
  FUZZ_CHECK(call->key.size() == shell::call_secret_length && call->key.data() == text.data());
  FUZZ_CHECK(call->token.size() == shell::call_secret_length && inside(call->token, text));
  FUZZ_CHECK(text[2 * shell::call_secret_length] == (call->bytes ? 'b' : 'j'));
  FUZZ_CHECK(inside(call->address, text) && call->address.find('\n') == std::string_view::npos);
  FUZZ_CHECK(inside(call->body, text) && call->body.data() + call->body.size() == text.data() + text.size());
  // The command-name line is what lies between the address and the body:
  // one JSON string, no NUL byte, read back to the same name.
  const char* name_start = call->address.data() + call->address.size() + 1;
  const std::string_view name_line(name_start, static_cast<std::size_t>(call->body.data() - 1 - name_start));
  FUZZ_CHECK(name_line.find('\n') == std::string_view::npos && name_line.find('\0') == std::string_view::npos);
  FUZZ_CHECK(nlohmann::json::parse(name_line) == call->command);
}

// Written as the script writes a call: the address is the page's
// serialized location (no line feed), the name comes from JavaScript (valid
// UTF-8) and is written by JSON.stringify.
void write_and_read(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider parts(data, size);
  const std::string key = parts.ConsumeBytesAsString(shell::call_secret_length);
  const std::string token = parts.ConsumeBytesAsString(shell::call_secret_length);
  if (token.size() != shell::call_secret_length) return;
  const bool bytes = parts.ConsumeBool();
  const std::string address = parts.ConsumeRandomLengthString();
  const std::string command = parts.ConsumeRandomLengthString();
  const std::string body = parts.ConsumeRemainingBytesAsString();
  if (address.find('\n') != std::string::npos) return;
  if (!g_utf8_validate(command.data(), static_cast<gssize>(command.size()), nullptr)) return;
  const std::string text = key + token + (bytes ? "b" : "j") + address + "\n" +
                           nlohmann::json(command).dump(-1, ' ', false) + "\n" + body;
  auto call = shell::read_call(text);
  FUZZ_CHECK(call.has_value());
  FUZZ_CHECK(call->key == key && call->token == token && call->bytes == bytes);
  FUZZ_CHECK(call->address == address && call->command == command && call->body == body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_any_text(fuzz_text(data, size));
  write_and_read(data, size);
  return 0;
}
