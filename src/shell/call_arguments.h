#pragma once
// The argument body of a page's call as the bridge receives it: a JSON
// document (an argument object), or, for a call that passed raw bytes, a
// JSON array of byte values.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using CallArguments = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Errors: "command <name>: the arguments are not valid JSON: <the reader's
// message with its line and column>", or "malformed bytes body" (followed by
// the reader's message when the body is not JSON at all).
std::expected<CallArguments, std::string> read_call_arguments(const std::string& command, std::string_view body,
                                                              bool bytes);

}  // namespace shell
