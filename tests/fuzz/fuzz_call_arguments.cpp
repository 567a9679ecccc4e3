// A page call's argument body as the bridge reads it, then every argument
// reader the commands use, on every key they read, and both argument
// records. An input that starts with "b" is a raw-bytes call. A body read
// holds no NUL byte: JSON has none outside a string escape.
#include <memory>
#include <string>

#include "app/invoke/params.h"
#include "fuzz_input.h"
#include "shell/call_arguments.h"
#include "shell/invoke.h"
#include "../unit/unused_app.h"

namespace {

struct NoReply final : shell::ReplyChannel {
  void resolve(nlohmann::json) override {}
  void reject(std::string) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static UnusedApp app;
  std::string_view text = fuzz_text(data, size);
  const bool bytes = text.starts_with('b');
  if (bytes) text.remove_prefix(1);
  auto arguments = shell::read_call_arguments("fuzz", text, bytes);
  if (!arguments) return 0;
  FUZZ_CHECK(text.find('\0') == std::string_view::npos);
  shell::Invoke invoke(app, "fuzz", std::move(*arguments), nullptr, "main", std::make_shared<NoReply>());
  for (const char* key : {"id", "mode", "action", "path", "with", "label", "url"}) {
    (void)invoke.arg_string(key);
    (void)invoke.arg_optional_string(key);
  }
  (void)invoke.arg_optional_i64("count");
  (void)invoke.arg_number("percent");
  for (const char* key : {"red", "green", "blue"}) (void)invoke.arg_byte(key);
  (void)invoke.arg_bool("silent");
  if (auto params = invoke.raw_arg("params")) {
    (void)orbitdesk::read_download_file_params(**params);
    (void)orbitdesk::read_notification_params(**params);
  }
  return 0;
}
