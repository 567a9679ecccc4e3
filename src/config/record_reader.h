#pragma once
// The reading rule shared by LumoConfig, WindowConfig and PlatformSpecific:
// a record is a JSON object keyed by field names or a JSON array with the
// fields in declared order. Each record describes its fields in a table.
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "config/config_token_reader.h"
#include "config/lumo_config.h"

namespace orbitdesk {

enum class FieldPresence { required, has_default };

template <typename Record>
struct RecordField {
  std::string_view key;
  FieldPresence presence;
  // Reads the field's value from the next value of the document into the record.
  std::expected<void, ConfigError> (*read_value)(ConfigTokenReader&, Record&);
};

template <typename Record, std::size_t FieldCount>
struct RecordRules {
  std::string_view expecting;  // "struct WindowConfig"
  std::array<RecordField<Record>, FieldCount> fields;
};

namespace record_detail {

template <typename MemberPointer>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using record = Record;
};

template <auto Member, auto Read>
std::expected<void, ConfigError> read_into(ConfigTokenReader& reader,
                                           typename MemberOf<decltype(Member)>::record& record) {
  auto value = Read(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  record.*Member = std::move(*value);
  return {};
}

}  // namespace record_detail

// A table entry: `key` is stored in `Member`, its value read by `Read`.
template <auto Member, auto Read>
constexpr RecordField<typename record_detail::MemberOf<decltype(Member)>::record> record_field(std::string_view key,
                                                                                               FieldPresence presence) {
  return {key, presence, &record_detail::read_into<Member, Read>};
}

// Position of the field named exactly `key` (bytes, case-sensitive), or
// nothing for a key of no field.
template <typename Record, std::size_t FieldCount>
std::optional<std::size_t> match_record_key(const RecordRules<Record, FieldCount>& rules, std::string_view key) {
  for (std::size_t index = 0; index < FieldCount; ++index) {
    if (rules.fields[index].key == key) return index;
  }
  return std::nullopt;
}

namespace record_detail {

template <typename Record, std::size_t FieldCount>
std::expected<Record, ConfigError> read_object_form(ConfigTokenReader& reader,
                                                    const RecordRules<Record, FieldCount>& rules) {
  Record record{};
  std::array<bool, FieldCount> seen{};
  const JsonToken* closing_brace = nullptr;
  while (closing_brace == nullptr) {
    const JsonToken& token = reader.take();
    if (token.kind == JsonTokenKind::end_object) {
      closing_brace = &token;
      continue;
    }
    if (token.kind != JsonTokenKind::key) return std::unexpected(reader.unexpected(token, "a field name"));
    const auto index = match_record_key(rules, token.text);
    if (!index) {
      // A key of no field: its value only has to be well-formed.
      if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
      continue;
    }
    // Refused as soon as the repeated key is read, before its value.
    if (seen[*index]) {
      return std::unexpected(
          reader.error_at_token(token, "duplicate field `" + std::string(rules.fields[*index].key) + "`"));
    }
    seen[*index] = true;
    if (auto read = rules.fields[*index].read_value(reader, record); !read)
      return std::unexpected(std::move(read.error()));
  }
  // Fields with defaults already hold them: the record started from its defaults.
  for (std::size_t index = 0; index < FieldCount; ++index) {
    if (rules.fields[index].presence == FieldPresence::required && !seen[index]) {
      return std::unexpected(
          reader.error_at_token(*closing_brace, "missing field `" + std::string(rules.fields[index].key) + "`"));
    }
  }
  return record;
}

template <typename Record, std::size_t FieldCount>
std::expected<Record, ConfigError> read_array_form(ConfigTokenReader& reader,
                                                   const RecordRules<Record, FieldCount>& rules) {
  Record record{};
  const JsonToken* closing_bracket = nullptr;  // set once the array is over
  for (std::size_t index = 0; index < FieldCount; ++index) {
    if (closing_bracket == nullptr && reader.peek().kind == JsonTokenKind::end_array) closing_bracket = &reader.take();
    if (closing_bracket != nullptr) {
      // Once the array is over, every further field needs a default.
      if (rules.fields[index].presence == FieldPresence::required) {
        return std::unexpected(reader.error_at_token(
            *closing_bracket, "invalid length " + std::to_string(index) + ", expected " + std::string(rules.expecting) +
                                  " with " + std::to_string(FieldCount) + " elements"));
      }
      continue;
    }
    if (auto read = rules.fields[index].read_value(reader, record); !read)
      return std::unexpected(std::move(read.error()));
  }
  if (closing_bracket != nullptr) return record;
  if (reader.peek().kind == JsonTokenKind::end_array) {
    reader.take();
    return record;
  }
  // An element after the last field. Anything else here is broken syntax,
  // which the tokenizer reports.
  const std::size_t after_last = reader.skip_whitespace_from(reader.offset_after_taken());
  const JsonToken& next = reader.peek();
  if (next.kind == JsonTokenKind::syntax_error && next.last <= after_last)
    return std::unexpected(reader.unexpected(reader.take(), "the end of the array"));
  return std::unexpected(reader.trailing_characters_at(after_last));
}

}  // namespace record_detail

// Reads one record, object or array form, from the next value of the document.
template <typename Record, std::size_t FieldCount>
std::expected<Record, ConfigError> read_record(ConfigTokenReader& reader,
                                               const RecordRules<Record, FieldCount>& rules) {
  const JsonToken& open = reader.take();
  if (open.kind == JsonTokenKind::begin_object) return record_detail::read_object_form(reader, rules);
  if (open.kind == JsonTokenKind::begin_array) return record_detail::read_array_form(reader, rules);
  return std::unexpected(reader.unexpected(open, rules.expecting));
}

}  // namespace orbitdesk
