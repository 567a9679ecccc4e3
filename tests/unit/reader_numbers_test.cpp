// Numbers at the edges of what the JSON library can hold, in every reader of
// outside text: the application configuration, the build configuration, the
// capability document and a page call's arguments. A number beyond the float
// range is a reading error with its place; a huge integer that still fits a
// float is read by the value rules of the field. None may escape as an
// exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/invoke/params.h"
#include "config/lumo_config.h"
#include "shell/app.h"
#include "shell/call_arguments.h"
#include "shell/capability.h"
#include "shell/config.h"
#include "shell/invoke.h"
#include "file_text.h"
#include "unused_app.h"

namespace {

struct NumberCase {
  std::string text;
  bool fits_float;  // the library reads it (maybe rounded) rather than failing
};

const NumberCase number_cases[] = {
    {"1e400", false},
    {"-1e400", false},
    {"1E+309", false},
    {"1" + std::string(400, '0'), false},
    {"-1" + std::string(400, '0'), false},
    {"18446744073709551616", true},   // 2^64: past the unsigned integers
    {"-9223372036854775809", true},   // below the signed integers
    {"99999999999999999999999", true},
    {"1.7976931348623157e308", true},  // the largest double
    {"1e-400", true},                  // underflows to zero
};

// `document` with the first `from` replaced by `to`.
std::string replaced(std::string document, const std::string& from, const std::string& to) {
  auto at = document.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) document.replace(at, from.size(), to);
  return document;
}

// " at line L column C" of the last character of the first `needle`.
std::string place_of_last(const std::string& text, const std::string& needle) {
  const std::size_t last = text.find(needle) + needle.size() - 1;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + last, '\n'));
  const std::size_t line_start = text.rfind('\n', last) == std::string::npos ? 0 : text.rfind('\n', last) + 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(last - line_start + 1);
}

void expect_reading_error(const std::string& error, const std::string& document, const std::string& number) {
  EXPECT_NE(error.find(number), std::string::npos) << error;
  EXPECT_TRUE(error.ends_with(place_of_last(document, number))) << error << "\nwanted" << place_of_last(document, number);
}

TEST(ReaderNumbers, ApplicationConfiguration) {
  const std::string shipped = read_file(LUMO_APP_CONFIG_PATH);
  for (const auto& number : number_cases) {
    SCOPED_TRACE(number.text);
    // A number field, a whole-number field and a key of no field.
    const std::string width = replaced(shipped, "\"width\": 1200", "\"width\": " + number.text);
    const std::string zoom = replaced(shipped, "\"zoom\": 100", "\"zoom\": " + number.text);
    const std::string unknown = replaced(shipped, "\"inject\": []", "\"inject\": [" + number.text + "]");
    auto as_width = orbitdesk::parse_app_config(width);
    auto as_zoom = orbitdesk::parse_app_config(zoom);
    auto as_unknown = orbitdesk::parse_app_config(unknown);
    EXPECT_FALSE(as_zoom.has_value());
    if (number.fits_float) {
      ASSERT_TRUE(as_width) << as_width.error().to_string();
      EXPECT_EQ(as_width->windows.at(0).width, std::strtod(number.text.c_str(), nullptr));
      EXPECT_TRUE(as_unknown) << as_unknown.error().to_string();
      EXPECT_TRUE(as_zoom.error().message.starts_with("invalid")) << as_zoom.error().to_string();
    } else {
      ASSERT_FALSE(as_width.has_value());
      expect_reading_error(as_width.error().to_string(), width, number.text);
      expect_reading_error(as_zoom.error().to_string(), zoom, number.text);
      ASSERT_FALSE(as_unknown.has_value());
      expect_reading_error(as_unknown.error().to_string(), unknown, number.text);
    }
  }
}

TEST(ReaderNumbers, BuildConfiguration) {
  const std::string shipped = read_file(LUMO_SOURCE_DIR "/config/orbitdesk.conf.json");
  for (const auto& number : number_cases) {
    SCOPED_TRACE(number.text);
    // A text field, and a key the reader does not know.
    const std::string version = replaced(shipped, "\"version\": \"1.0.0\"", "\"version\": " + number.text);
    const std::string unknown = replaced(shipped, "\"version\": \"1.0.0\"", "\"version\": \"1\", \"n\": " + number.text);
    auto as_version = shell::parse_config(version);
    auto as_unknown = shell::parse_config(unknown);
    ASSERT_FALSE(as_version.has_value());
    if (number.fits_float) {
      EXPECT_TRUE(as_version.error().starts_with("version: ")) << as_version.error();
      EXPECT_TRUE(as_unknown) << as_unknown.error();
    } else {
      expect_reading_error(as_version.error(), version, number.text);
      ASSERT_FALSE(as_unknown.has_value());
      expect_reading_error(as_unknown.error(), unknown, number.text);
    }
  }
}

TEST(ReaderNumbers, CapabilityDocument) {
  const std::string shipped = read_file(LUMO_SOURCE_DIR "/config/capabilities/lumo-capability.json");
  for (const auto& number : number_cases) {
    SCOPED_TRACE(number.text);
    const std::string description = replaced(shipped, "\"Capability for the lumo app.\"", number.text);
    auto capability = shell::parse_capability(description);
    ASSERT_FALSE(capability.has_value());
    if (number.fits_float)
      EXPECT_TRUE(capability.error().starts_with("capability: \"description\" must be a string at line 3 column "))
          << capability.error();
    else
      expect_reading_error(capability.error(), description, number.text);
  }
}

struct NoReply final : shell::ReplyChannel {
  void resolve(nlohmann::json) override {}
  void reject(std::string) override {}
};

TEST(ReaderNumbers, CallArguments) {
  UnusedApp app;
  for (const auto& number : number_cases) {
    SCOPED_TRACE(number.text);
    // The number under every argument kind that reads numbers, and in both
    // record forms.
    const std::string body = "{\"count\": " + number.text + ",\n \"percent\": " + number.text + ", \"red\": " +
                             number.text + ",\n \"params\": [\"a\", \"b\", \"c\", \"d\", " + number.text + "]}";
    auto arguments = shell::read_call_arguments("set_zoom", body, false);
    const std::string bytes_body = "[1, " + number.text + "]";
    auto bytes = shell::read_call_arguments("set_zoom", bytes_body, true);
    ASSERT_FALSE(bytes.has_value());
    if (number.fits_float) {
      EXPECT_EQ(bytes.error(), "malformed bytes body");
    } else {
      EXPECT_TRUE(bytes.error().starts_with("malformed bytes body: ")) << bytes.error();
      expect_reading_error(bytes.error(), bytes_body, number.text);
    }
    if (!number.fits_float) {
      ASSERT_FALSE(arguments.has_value());
      EXPECT_TRUE(arguments.error().starts_with("command set_zoom: the arguments are not valid JSON: "))
          << arguments.error();
      expect_reading_error(arguments.error(), body, number.text);
      continue;
    }
    ASSERT_TRUE(arguments) << arguments.error();
    shell::Invoke invoke(app, "set_zoom", std::move(*arguments), nullptr, "main", std::make_shared<NoReply>());
    // Past the signed 64-bit integers, or not whole at all.
    auto count = invoke.arg_optional_i64("count");
    ASSERT_FALSE(count.has_value());
    EXPECT_TRUE(count.error().starts_with("invalid argument `count` for command set_zoom: ")) << count.error();
    auto red = invoke.arg_byte("red");
    ASSERT_FALSE(red.has_value());
    EXPECT_TRUE(red.error().starts_with("invalid argument `red` for command set_zoom: ")) << red.error();
    auto percent = invoke.arg_number("percent");
    ASSERT_TRUE(percent) << percent.error();
    EXPECT_EQ(*percent, std::strtod(number.text.c_str(), nullptr));
    auto params = orbitdesk::read_notification_params(*invoke.raw_arg("params").value());
    ASSERT_FALSE(params.has_value());
    EXPECT_TRUE(params.error().starts_with("invalid type: ")) << params.error();
  }
}

}  // namespace
