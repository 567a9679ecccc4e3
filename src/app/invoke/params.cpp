/*
 * Turns the JSON value of a page command into a typed record, guided by one table of fields for
 * each record type. read_record chooses between the object and the array form, and both go through
 * the same table, so the table's order is also the order of the array's elements. Reading stops at
 * the first error, and the caller gets either a whole record or a message.
 */
#include "app/invoke/params.h"

#include "shell/invoke.h"

#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

namespace orbitdesk {

namespace {

using nlohmann::json;
using FieldResult = std::expected<void, std::string>;

std::string invalid_type(const json& value, std::string_view expected) {
  return shell::invalid_type_message(value, expected);
}

FieldResult read_text(const json& value, std::string& out) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  out = value.get<std::string>();
  return {};
}

FieldResult read_optional_text(const json& value, std::optional<std::string>& out) {
  // A null clears the field, so it reads the same as a key left out of an object.
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string or null"));
  out = value.get<std::string>();
  return {};
}

FieldResult read_flag(const json& value, bool& out) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  out = value.get<bool>();
  return {};
}

template <typename Record>
struct Field {
  std::string_view key;
  bool required;
  // A plain function pointer, so the lambdas in the tables below must not capture anything.
  FieldResult (*read)(const json&, Record&);
};

template <typename Record, std::size_t Count>
struct Rules {
  std::string_view expecting;  // "struct DownloadFileParams"
  // The array form may stop early only where the rest have defaults; an
  // optional text has none there and takes a null.
  std::size_t min_array_length;
  std::array<Field<Record>, Count> fields;
};

template <typename Record, std::size_t Count>
std::expected<Record, std::string> read_object(const json& object, const Rules<Record, Count>& rules) {
  // Value-initialized, so a field that is not given keeps its default: `silent` stays false and an
  // optional text stays empty.
  Record record{};
  std::array<bool, Count> seen{};
  // The page bridge hands over a parsed object, which holds each key once
  // (of a repeated key the last one stands), so no field can be seen twice.
  for (const auto& [key, value] : object.items()) {
    for (std::size_t index = 0; index < Count; ++index) {
      // A key that matches no field runs through this loop without effect, so unknown keys are
      // ignored.
      if (rules.fields[index].key != key) continue;
      // A key with a null value counts as seen: a required text given as null fails with the type
      // message, not with "missing field".
      seen[index] = true;
      if (auto read = rules.fields[index].read(value, record); !read) return std::unexpected(read.error());
      break;
    }
  }
  // Runs after the given fields are read, so a wrong type is reported before a gap: {"url": 5}
  // gets the type message for url, not the missing filename.
  for (std::size_t index = 0; index < Count; ++index) {
    if (rules.fields[index].required && !seen[index])
      return std::unexpected(fmt::format("missing field `{}`", rules.fields[index].key));
  }
  return record;
}

template <typename Record, std::size_t Count>
std::expected<Record, std::string> read_array(const json& array, const Rules<Record, Count>& rules) {
  Record record{};
  // Elements are read before the length is judged, so for a notification ["a", 3] fails on the
  // type of the title, not on having two elements.
  for (std::size_t index = 0; index < Count && index < array.size(); ++index) {
    if (auto read = rules.fields[index].read(array[index], record); !read) return std::unexpected(read.error());
  }
  // The message names the full count, not the minimum: three elements for a notification give
  // "invalid length 3, expected struct NotificationParams with 5 elements", although four are
  // enough.
  if (array.size() < rules.min_array_length)
    return std::unexpected(
        fmt::format("invalid length {}, expected {} with {} elements", array.size(), rules.expecting, Count));
  if (array.size() > Count)
    return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  return record;
}

template <typename Record, std::size_t Count>
std::expected<Record, std::string> read_record(const json& value, const Rules<Record, Count>& rules) {
  if (value.is_object()) return read_object(value, rules);
  if (value.is_array()) return read_array(value, rules);
  return std::unexpected(invalid_type(value, rules.expecting));
}

// The minimum equals the field count: an array must spell out the last three texts, as null if
// need be, while an object may leave them out.
const Rules<DownloadFileParams, 5> download_file_rules{
    "struct DownloadFileParams",
    5,
    {{
        {"url", true, [](const json& v, DownloadFileParams& r) { return read_text(v, r.url); }},
        {"filename", true, [](const json& v, DownloadFileParams& r) { return read_text(v, r.filename); }},
        {"language", false, [](const json& v, DownloadFileParams& r) { return read_optional_text(v, r.language); }},
        {"user_agent", false,
         [](const json& v, DownloadFileParams& r) { return read_optional_text(v, r.user_agent); }},
        {"page_url", false, [](const json& v, DownloadFileParams& r) { return read_optional_text(v, r.page_url); }},
    }},
};

// Four elements are enough, because `silent` has a default. Moving a field here changes what the
// array form means.
const Rules<NotificationParams, 5> notification_rules{
    "struct NotificationParams",
    4,
    {{
        {"id", true, [](const json& v, NotificationParams& r) { return read_text(v, r.id); }},
        {"title", true, [](const json& v, NotificationParams& r) { return read_text(v, r.title); }},
        {"body", true, [](const json& v, NotificationParams& r) { return read_text(v, r.body); }},
        {"icon", true, [](const json& v, NotificationParams& r) { return read_text(v, r.icon); }},
        {"silent", false, [](const json& v, NotificationParams& r) { return read_flag(v, r.silent); }},
    }},
};

}  // namespace

std::expected<DownloadFileParams, std::string> read_download_file_params(const nlohmann::json& value) {
  return read_record(value, download_file_rules);
}

std::expected<NotificationParams, std::string> read_notification_params(const nlohmann::json& value) {
  return read_record(value, notification_rules);
}

}  // namespace orbitdesk
