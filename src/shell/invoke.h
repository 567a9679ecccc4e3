#pragma once
// One call of a native command from a page, with its reply channel.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

class App;
class Window;

// Takes exactly one reply, from any thread; later replies are ignored. A
// channel dropped without a reply answers the page with an error.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  virtual void resolve(nlohmann::json value) = 0;
  virtual void reject(std::string error) = 0;
};

class Invoke {
 public:
  Invoke(App& app, std::string command, std::variant<nlohmann::json, std::vector<std::uint8_t>> body,
         std::shared_ptr<Window> window, std::string label, std::shared_ptr<ReplyChannel> reply);

  const std::string& command() const { return command_; }
  App& app() const { return *app_; }
  // The calling web view's window; null when the caller is not an application window.
  const std::shared_ptr<Window>& window() const { return window_; }
  const std::string& label() const { return label_; }
  bool has_bytes_body() const;

  // The value under `key`. Errors: the key is missing, or the body is raw bytes.
  std::expected<const nlohmann::json*, std::string> raw_arg(const std::string& key) const;
  // The value under `key`, or nothing when absent; raw bytes is an error.
  std::expected<const nlohmann::json*, std::string> optional_raw_arg(const std::string& key) const;
  // The invalid-arguments error for `key` with the reader's message.
  std::string invalid_arg(const std::string& key, const std::string& message) const;

  std::expected<std::string, std::string> arg_string(const std::string& key) const;
  std::expected<std::optional<std::string>, std::string> arg_optional_string(const std::string& key) const;
  std::expected<std::optional<std::int64_t>, std::string> arg_optional_i64(const std::string& key) const;
  std::expected<double, std::string> arg_number(const std::string& key) const;
  std::expected<std::uint8_t, std::string> arg_byte(const std::string& key) const;
  std::expected<bool, std::string> arg_bool(const std::string& key) const;
  // The calling window, or the not-a-window error.
  std::expected<std::shared_ptr<Window>, std::string> window_arg() const;

  void resolve(nlohmann::json value) const { reply_->resolve(std::move(value)); }
  void reject(std::string error) const { reply_->reject(std::move(error)); }

 private:
  App* app_;
  std::string command_;
  std::variant<nlohmann::json, std::vector<std::uint8_t>> body_;
  std::shared_ptr<Window> window_;
  std::string label_;
  std::shared_ptr<ReplyChannel> reply_;
};

// "invalid type: <what the value is>, expected <expected>", the text of every
// argument type error.
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);

// The shell's answer for a name that no handler took.
std::string command_not_found(const std::string& command);
// The answer for a call the capability set does not admit.
std::string command_not_allowed(const std::string& command);

}  // namespace shell
