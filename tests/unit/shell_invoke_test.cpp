// Reading a page call's arguments: the values each reader accepts and the
// error each kind of fault gives.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/app.h"
#include "shell/invoke.h"
#include "unused_app.h"

namespace {

using nlohmann::json;

// The value of a read that must succeed.
template <typename T>
T value(const std::expected<T, std::string>& read) {
  // The message is evaluated only when the check fails, so error() is not called on a read that
  // succeeded.
  EXPECT_TRUE(read.has_value()) << read.error();
  // A failed read gives a default value, which may equal what the caller expects, such as an empty
  // optional. The failure recorded above still fails the test.
  return read ? *read : T{};
}

// Keeps replies in order as tagged texts, so one comparison covers the kind, content, number and
// order of the answers.
struct Recorder final : shell::ReplyChannel {
  void resolve(json value) override { replies.push_back("resolved " + value.dump()); }
  void reject(std::string error) override { replies.push_back("rejected " + error); }
  std::vector<std::string> replies;
};

class InvokeArguments : public ::testing::Test {
 protected:
  // The call gets the label "main" but a null window, which the window_arg() checks rely on. The
  // command name matters here only for the error texts.
  shell::Invoke call(json arguments) {
    return shell::Invoke(app_, "set_zoom", std::move(arguments), nullptr, "main", reply_);
  }
  shell::Invoke bytes_call() {
    return shell::Invoke(app_, "set_zoom", std::vector<std::uint8_t>{1, 2, 3}, nullptr, "main", reply_);
  }
  UnusedApp app_;
  // Shared with every call the fixture builds, so a test can read here what an Invoke has sent.
  std::shared_ptr<Recorder> reply_ = std::make_shared<Recorder>();
};

TEST_F(InvokeArguments, ReadersAcceptTheirTypesAndRefuseOthers) {
  // "big" is the largest signed 64-bit value and "too_big" is one more, which must be refused
  // rather than wrap to a negative number. "byte_float" is a whole number, but the decimal point
  // makes it a floating-point value in the JSON library.
  auto invoke = call(json::parse(R"({
    "text": "hi", "number": 99.5, "integer": 150, "byte": 255, "flag": true, "null": null,
    "big": 9223372036854775807, "too_big": 9223372036854775808, "negative": -3,
    "byte_high": 256, "byte_float": 3.0, "quoted": "150"
  })"));
  EXPECT_EQ(invoke.arg_string("text"), "hi");
  EXPECT_EQ(invoke.arg_number("number"), 99.5);
  EXPECT_EQ(invoke.arg_number("integer"), 150.0);
  EXPECT_EQ(invoke.arg_byte("byte"), 255);
  EXPECT_EQ(invoke.arg_bool("flag"), true);
  // Two layers are checked: value() proves that the read succeeded, and the optional inside tells
  // whether there was a value. Null and an absent key both give an empty one.
  EXPECT_EQ(value(invoke.arg_optional_string("text")), std::optional<std::string>("hi"));
  EXPECT_EQ(value(invoke.arg_optional_string("null")), std::optional<std::string>());
  EXPECT_EQ(value(invoke.arg_optional_string("absent")), std::optional<std::string>());
  EXPECT_EQ(value(invoke.arg_optional_i64("big")), std::optional<std::int64_t>(9223372036854775807LL));
  EXPECT_EQ(value(invoke.arg_optional_i64("negative")), std::optional<std::int64_t>(-3));
  EXPECT_EQ(value(invoke.arg_optional_i64("null")), std::optional<std::int64_t>());
  EXPECT_EQ(value(invoke.arg_optional_i64("absent")), std::optional<std::int64_t>());

  // The key of each row also builds the expected message. Null is refused here by the required
  // reader, though the optional one above accepts it.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"quoted", invoke.arg_number("quoted").error()},
      {"text", invoke.arg_bool("text").error()},
      {"byte_high", invoke.arg_byte("byte_high").error()},
      {"negative", invoke.arg_byte("negative").error()},
      {"byte_float", invoke.arg_byte("byte_float").error()},
      {"too_big", invoke.arg_optional_i64("too_big").error()},
      {"number", invoke.arg_optional_i64("number").error()},
      {"flag", invoke.arg_optional_string("flag").error()},
      {"null", invoke.arg_string("null").error()},
  };
  for (const auto& [key, error] : refused) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(error.starts_with("invalid argument `" + key + "` for command set_zoom: ")) << error;
  }
  // Index 0 is the "quoted" row, so that row must stay first. Digits in quotes are not converted
  // to a number, and the message shows the text received.
  EXPECT_NE(refused[0].second.find("string \"150\""), std::string::npos) << refused[0].second;
}

TEST_F(InvokeArguments, MissingKeysBytesBodiesAndMissingWindowEachHaveTheirError) {
  // With no keys, a required reader reports the missing name while an optional one succeeds with
  // nothing.
  auto invoke = call(json::object());
  EXPECT_EQ(invoke.arg_number("percent").error(), "command set_zoom is missing the required argument `percent`");
  EXPECT_EQ(value(invoke.arg_optional_i64("count")), std::optional<std::int64_t>());
  // An argument text that is not an object has no keys at all.
  EXPECT_FALSE(call(json::array({1, 2})).arg_string("percent").has_value());

  auto bytes = bytes_call();
  EXPECT_TRUE(bytes.has_bytes_body());
  // A body of bytes has no named arguments, and even the optional readers report that as an error
  // instead of calling the key absent.
  for (const auto& error : {bytes.arg_number("percent").error(), bytes.arg_optional_i64("count").error(),
                            bytes.arg_optional_string("label").error()}) {
    EXPECT_NE(error.find("raw bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("set_zoom"), std::string::npos) << error;
  }
  EXPECT_FALSE(invoke.window_arg().has_value());
  EXPECT_NE(invoke.window_arg().error().find("no application window"), std::string::npos);
}

TEST_F(InvokeArguments, RepliesGoToTheChannelAndRefusalTextsAreFixed) {
  auto invoke = call(json::object());
  // Both answers come from one Invoke and both arrive: it passes each on to the channel, and
  // neither it nor the recorder drops the second.
  invoke.resolve(nullptr);
  invoke.reject("no");
  EXPECT_EQ(reply_->replies, (std::vector<std::string>{"resolved null", "rejected no"}));
  EXPECT_EQ(shell::command_not_allowed("download_file"), "Command download_file not allowed by ACL");
  // The name is repeated just as the caller wrote it, capitals included.
  EXPECT_EQ(shell::command_not_found("Set_Zoom"), "command Set_Zoom not found");
}

TEST(WebviewUrl, AppRelativeTextsResolveAgainstTheLocalContentBase) {
  // A leading slash makes no difference, and an empty text gives the base itself. An AppUrl that
  // already holds a full address is kept as it is, query included, instead of being joined to the
  // base.
  const std::vector<std::pair<shell::WebviewUrl, std::string>> cases = {
      {shell::AppUrl{"index.html"}, "appasset://localhost/index.html"},
      {shell::AppUrl{"/docs/a.html"}, "appasset://localhost/docs/a.html"},
      {shell::AppUrl{""}, "appasset://localhost/"},
      {shell::AppUrl{"https://example.com/app?x=1"}, "https://example.com/app?x=1"},
      {shell::ExternalUrl{"http://127.0.0.1:8080/"}, "http://127.0.0.1:8080/"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(shell::resolve_webview_url(url), expected);
}

}  // namespace
