/*
 * Turns the body of a page's call into one of two variant forms: a byte vector when the caller
 * flags raw bytes, otherwise the parsed JSON document. Both paths go through the same JSON reader,
 * and only the JSON path names the command in its error.
 */
#include "shell/call_arguments.h"

#include <fmt/format.h>

#include "shell/json_document.h"

namespace shell {

namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_bytes(std::string_view text) {
  auto array = parse_json_document(text);
  if (!array) return std::unexpected("malformed bytes body: " + array.error());
  if (!array->is_array()) return std::unexpected(std::string("malformed bytes body"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(array->size());
  for (const auto& element : *array) {
    // Negative and fractional numbers are not unsigned in nlohmann::json, so 255 passes while 256,
    // -1 and 1.0 each refuse the whole body.
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255)
      return std::unexpected(std::string("malformed bytes body"));
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace

std::expected<CallArguments, std::string> read_call_arguments(const std::string& command, std::string_view body,
                                                              bool bytes) {
  if (bytes) {
    auto read = read_bytes(body);
    if (!read) return std::unexpected(read.error());
    return CallArguments(std::move(*read));
  }
  auto parsed = parse_json_document(body);
  if (!parsed)
    return std::unexpected(fmt::format("command {}: the arguments are not valid JSON: {}", command, parsed.error()));
  return CallArguments(std::move(*parsed));
}

}  // namespace shell
