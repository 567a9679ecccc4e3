/*
 * Splits a call's text at fixed offsets for key, token and form, then at the first two line feeds,
 * stopping with an error at the first part that does not fit.
 */
#include "shell/page_call_text.h"

#include "shell/json_document.h"

namespace shell {

std::expected<CallText, std::string> read_call(std::string_view text) {
  // 65 characters: the key at 0 to 31, the token at 32 to 63 and the form at 64, so the address
  // starts at 65.
  constexpr std::size_t head = 2 * call_secret_length + 1;
  if (text.size() < head) return std::unexpected(std::string("too short"));
  CallText call;
  call.key = text.substr(0, call_secret_length);
  call.token = text.substr(call_secret_length, call_secret_length);
  const char form = text[2 * call_secret_length];
  if (form != 'j' && form != 'b') return std::unexpected(std::string("no body form"));
  call.bytes = form == 'b';
  auto first = text.find('\n', head);
  // A failed first search carries over, so the one check below covers both line feeds.
  auto second = first == std::string_view::npos ? first : text.find('\n', first + 1);
  if (second == std::string_view::npos) return std::unexpected(std::string("missing a line"));
  call.address = text.substr(head, first - head);
  auto name = parse_json_document(text.substr(first + 1, second - first - 1));
  if (!name) return std::unexpected("the command name: " + name.error());
  if (!name->is_string()) return std::unexpected(std::string("the command name is not a JSON string"));
  call.command = name->get<std::string>();
  // Further line feeds belong to the body, which may be empty.
  call.body = text.substr(second + 1);
  return call;
}

}  // namespace shell
