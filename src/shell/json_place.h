#pragma once
// Where a value stands in the text of a JSON document, for readers that
// refuse a value for its kind or shape after the text has been read: the
// document itself no longer knows its lines.
#include <string>
#include <string_view>

namespace shell {

// What a reader refuses in a document it could read, and which value (its
// JSON pointer): the place in the text is looked up only for the message.
struct JsonRefusal {
  std::string message;
  std::string pointer;
};

// " at line L column C" (1-based, the column counting bytes) for the value
// that the JSON pointer names ("" is the whole document, "/permissions/2"
// the third entry of "permissions"), as the document reader places its own
// errors; "" when the text holds no such value. The place is the last byte
// the reader took for the value: a string's closing quote, an object's or a
// list's opening bracket.
std::string json_value_place(std::string_view text, std::string_view pointer);

// A JSON pointer's token for an object key ("~" and "/" escaped).
std::string json_pointer_token(std::string_view key);

}  // namespace shell
