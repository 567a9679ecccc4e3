/*
 * Gives a command handler typed access to the arguments of one page call and words the errors for
 * arguments that do not fit. The typed readers fetch a value through raw_arg or optional_raw_arg,
 * check its JSON kind and return either the converted value or an error text. Errors are returned,
 * not sent: none of the readers touches the reply channel, so the caller still has to resolve or
 * reject. Type errors share one wording, built by invalid_type_message and wrapped by invalid_arg
 * with the argument and command names.
 */
#include "shell/invoke.h"

#include <limits>

#include <fmt/format.h>

namespace shell {

namespace {

using nlohmann::json;

// A short description of a JSON value for type errors: its kind, and the
// value itself when it is short.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      // The limit counts bytes, not characters, and keeps long page text out of error messages.
      if (text.size() > 64) return "a string";
      // dump throws on invalid UTF-8 by default; the replace handler substitutes the bad bytes, so
      // building an error message does not itself fail.
      return fmt::format("string {}", value.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    // Reached by the library's remaining kinds, binary and discarded.
    default:
      return "a value";
  }
}

std::string wrong_type(const json& value, std::string_view expected) { return invalid_type_message(value, expected); }

}  // namespace

// For the number 5 where a string is wanted, this gives "invalid type: integer `5`, expected a
// string".
std::string invalid_type_message(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

Invoke::Invoke(App& app, std::string command, std::variant<nlohmann::json, std::vector<std::uint8_t>> body,
               std::shared_ptr<Window> window, std::string label, std::shared_ptr<ReplyChannel> reply)
    : app_(&app),
      command_(std::move(command)),
      body_(std::move(body)),
      window_(std::move(window)),
      label_(std::move(label)),
      reply_(std::move(reply)) {}

bool Invoke::has_bytes_body() const { return std::holds_alternative<std::vector<std::uint8_t>>(body_); }

// Three outcomes: an error for a raw bytes body, a null pointer for an absent key, else a pointer
// into body_. That pointer is valid only as long as this Invoke, so a caller that keeps the value
// must copy it.
std::expected<const nlohmann::json*, std::string> Invoke::optional_raw_arg(const std::string& key) const {
  if (has_bytes_body())
    return std::unexpected(fmt::format(
        "command {} reads the argument `{}`, but the call carried a raw bytes body instead of an argument object",
        command_, key));
  const auto& arguments = std::get<json>(body_);
  // A body that is no object, such as null or a list, counts as a call without arguments; find by
  // key would not fit it.
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  if (it == arguments.end()) return nullptr;
  return &*it;
}

std::expected<const nlohmann::json*, std::string> Invoke::raw_arg(const std::string& key) const {
  auto value = optional_raw_arg(key);
  // The first test passes on the error, the second turns an absent key into one. A key that is
  // present with a JSON null passes both, and the typed readers then refuse it as a wrong type.
  if (!value) return value;
  if (!*value) return std::unexpected(fmt::format("command {} is missing the required argument `{}`", command_, key));
  return value;
}

std::string Invoke::invalid_arg(const std::string& key, const std::string& message) const {
  return fmt::format("invalid argument `{}` for command {}: {}", key, command_, message);
}

std::expected<std::string, std::string> Invoke::arg_string(const std::string& key) const {
  auto value = raw_arg(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return std::unexpected(invalid_arg(key, wrong_type(**value, "a string")));
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> Invoke::arg_optional_string(const std::string& key) const {
  auto value = optional_raw_arg(key);
  if (!value) return std::unexpected(value.error());
  // An absent key and an explicit null mean the same here: success with an empty optional.
  if (!*value || (*value)->is_null()) return std::optional<std::string>{};
  if (!(*value)->is_string()) return std::unexpected(invalid_arg(key, wrong_type(**value, "a string or null")));
  return std::optional<std::string>{(*value)->get<std::string>()};
}

std::expected<std::optional<std::int64_t>, std::string> Invoke::arg_optional_i64(const std::string& key) const {
  auto value = optional_raw_arg(key);
  if (!value) return std::unexpected(value.error());
  const json* found = *value;
  if (!found || found->is_null()) return std::optional<std::int64_t>{};
  // Unsigned must be tested first, because is_number_integer is also true for unsigned values. The
  // conversion would then wrap: 9223372036854775808, one above the signed maximum, would turn
  // negative instead of being refused.
  if (found->is_number_unsigned()) {
    auto number = found->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(invalid_arg(key, fmt::format("integer `{}` is out of the signed 64-bit range", number)));
    return std::optional<std::int64_t>{static_cast<std::int64_t>(number)};
  }
  // Only signed values get here, and they fit as they are. A float such as 1.0 matches neither
  // test and is refused as a wrong type.
  if (found->is_number_integer()) return std::optional<std::int64_t>{found->get<std::int64_t>()};
  return std::unexpected(invalid_arg(key, wrong_type(*found, "a signed 64-bit integer or null")));
}

std::expected<double, std::string> Invoke::arg_number(const std::string& key) const {
  auto value = raw_arg(key);
  if (!value) return std::unexpected(value.error());
  // Integers are accepted as well as floats; those beyond 2^53 may lose precision in the double.
  if (!(*value)->is_number()) return std::unexpected(invalid_arg(key, wrong_type(**value, "a number")));
  return (*value)->get<double>();
}

std::expected<std::uint8_t, std::string> Invoke::arg_byte(const std::string& key) const {
  auto value = raw_arg(key);
  if (!value) return std::unexpected(value.error());
  const json& found = **value;
  // The JSON parser stores nonnegative integers as unsigned, so 255 is returned here. 256 and -1
  // fall through to the range error, and 1.5 to the type error.
  if (found.is_number_unsigned() && found.get<std::uint64_t>() <= 255) return static_cast<std::uint8_t>(found.get<std::uint64_t>());
  if (found.is_number_integer())
    return std::unexpected(invalid_arg(key, fmt::format("integer `{}` is out of the range 0 to 255", found.dump())));
  return std::unexpected(invalid_arg(key, wrong_type(found, "an integer from 0 to 255")));
}

std::expected<bool, std::string> Invoke::arg_bool(const std::string& key) const {
  auto value = raw_arg(key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return std::unexpected(invalid_arg(key, wrong_type(**value, "a boolean")));
  return (*value)->get<bool>();
}

std::expected<std::shared_ptr<Window>, std::string> Invoke::window_arg() const {
  if (!window_)
    return std::unexpected(
        fmt::format("command {} needs the calling window, but the calling web view belongs to no application window",
                    command_));
  return window_;
}

std::string command_not_found(const std::string& command) { return fmt::format("command {} not found", command); }

std::string command_not_allowed(const std::string& command) {
  return fmt::format("Command {} not allowed by ACL", command);
}

}  // namespace shell
