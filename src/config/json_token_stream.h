#pragma once
// The JSON token level of the configuration reader: the document as a flat
// list of tokens, each with the place where it ends, produced by nlohmann's
// event parser. The list always ends with an end-of-input token (the whole
// text was one well-formed value) or a syntax-error token (where the JSON
// syntax broke), so record rules can be checked up to the first bad byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orbitdesk {

enum class JsonTokenKind {
  begin_object,
  end_object,
  begin_array,
  end_array,
  key,      // `text` holds the decoded key
  string,   // `text` holds the decoded string
  boolean,  // `boolean`
  null,
  negative_integer,  // `integer` (a value below zero, or written "-0")
  unsigned_integer,  // `unsigned_integer`
  floating,          // `floating`, and the number as written in `text`
  end_of_input,      // nothing but whitespace after the top-level value
  syntax_error,      // `text` holds the syntax message; `premature_end` when the text ran out
};

struct JsonToken {
  JsonTokenKind kind = JsonTokenKind::null;
  // Byte offset of the token's last character. For a syntax error, the last
  // character the tokenizer read, or the text's length when it ran out.
  std::size_t last = 0;
  std::string text;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  bool premature_end = false;
};

// True for a floating token written with neither fraction nor exponent: an
// integer too large for 64 bits, which nlohmann hands over as a float.
bool is_oversized_integer(const JsonToken& token);

// Splits `text` into tokens. Strict JSON: no comments, no byte order mark,
// one value followed only by whitespace.
std::vector<JsonToken> tokenize_json(std::string_view text);

}  // namespace orbitdesk
