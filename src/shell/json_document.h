#pragma once
// Whole JSON documents read from text that the program does not control
// (configuration files, page calls). Every failure of the JSON library,
// syntax and numbers out of range alike, comes back as an error value with
// the place where reading stopped; nothing is thrown.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell {

// Reads `text` as one JSON value followed only by whitespace. The error is
// the reader's message followed by " at line L column C" (1-based; the
// column counts bytes), e.g. "number overflow parsing '1e400' at line 2
// column 14". Anything else after the value, a NUL byte too, is "trailing
// characters" at its first byte.
std::expected<nlohmann::json, std::string> parse_json_document(std::string_view text);

}  // namespace shell
