#pragma once
// The text of one page call as the bridge's internal script sends it, read
// into its parts. The bridge alone reads calls: no other file of src/ may
// include this header (tests/include_layers.py fails on one that does), so
// it widens nothing the rest of the program can call; the unit and fuzz
// tests include it to read call texts of their own.
//
// A call travels as one text, which the engine carries between its
// processes far more cheaply than an object: the key and the token (32
// characters each), "j" for a JSON body or "b" for bytes, the address, a
// line feed, the command name as a JSON string, a line feed, and the body.
// A serialized address never holds a line feed, nor does a JSON string.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::size_t call_secret_length = 32;

// One call as the script sends it; the views point into the text read.
struct CallText {
  std::string_view key;
  std::string_view token;
  bool bytes = false;
  std::string_view address;
  std::string command;
  std::string_view body;
};

// The error says what is wrong with the text, e.g. "the command name is not
// a JSON string".
std::expected<CallText, std::string> read_call(std::string_view text);

}  // namespace shell
