// Page invoke round trips per second and their median latency, through the
// shell's bridge (__SHELL_INTERNALS__.invoke of an "echo" command), next to a
// bare engine script-message round trip (a handler with reply that answers at
// once) in the same run and the same page. Each call is awaited before the
// next one starts; the two kinds alternate in rounds so that drift in the
// machine's speed touches both alike.
//
//   xvfb-run -a build/tests/invoke_bench [calls-per-kind]   (default 6000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/invoke.h"
#include "shell/process_start.h"
#include "shell/window.h"

namespace {

using nlohmann::json;

int calls_per_kind = 6000;
constexpr int rounds = 3;
constexpr int warm_up_calls = 300;

// The page makes the calls; the native side times them. The page clock is
// coarse (a millisecond step in this engine), so each call's round trip is
// read on the native side as the time between the arrivals of two successive
// calls of the same round: one full page → native → page → native cycle.
constexpr const char* bench_page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>invoke bench</title></head><body>
<script>
const shellCall = (round, i) => window.__SHELL_INTERNALS__.invoke("echo", {value: {round, i}});
const bareCall = (round, i) => window.webkit.messageHandlers.bench_bare.postMessage({round, i});

async function measure(call, round, n) {
  for (let i = 0; i < n; i++) {
    const reply = await call(round, i);
    if (!reply || reply.i !== i) throw new Error("wrong reply " + JSON.stringify(reply));
  }
}

async function run() {
  const params = new URLSearchParams(location.search);
  const perRound = Number(params.get("n")), rounds = Number(params.get("rounds"));
  const warm = Number(params.get("warm"));
  await measure(shellCall, -1, warm);
  await measure(bareCall, -1, warm);
  for (let r = 0; r < rounds; r++) {
    // Alternating order, so neither kind always runs first.
    const order = r % 2 === 0 ? [shellCall, bareCall] : [bareCall, shellCall];
    for (const call of order) await measure(call, r, perRound + 1);
  }
}

run().then(() => window.__SHELL_INTERNALS__.invoke("bench_done", {}),
           error => window.__SHELL_INTERNALS__.invoke("bench_done", {error: String(error)}));
</script></body></html>
)";

constexpr const char* bench_capability = R"({
  "identifier": "bench", "description": "the benchmark page's commands",
  "webviews": ["bench"], "local": true, "permissions": ["allow-echo", "allow-bench-done"]
})";

// The round trips of one kind of call, from the arrival times of its calls.
struct Series {
  std::vector<double> periods_us;
  std::chrono::steady_clock::time_point last;
  int last_round = -1;

  void arrived(int round) {
    auto now = std::chrono::steady_clock::now();
    if (round < 0) return;  // warm-up
    if (round == last_round) periods_us.push_back(std::chrono::duration<double, std::micro>(now - last).count());
    last = now;
    last_round = round;
  }
  double rate() const {
    double total_us = std::accumulate(periods_us.begin(), periods_us.end(), 0.0);
    return periods_us.size() / (total_us / 1e6);
  }
  double median_us() const {
    std::vector<double> sorted = periods_us;
    std::ranges::sort(sorted);
    return sorted[sorted.size() / 2];
  }
};

// Both handlers run on the GUI thread.
Series invoke_series;
Series bare_series;

// The bare handler: answers with the message it got, at once.
gboolean on_bare_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  std::unique_ptr<JSCValue, void (*)(gpointer)> round(jsc_value_object_get_property(value, "round"), g_object_unref);
  bare_series.arrived(jsc_value_to_int32(round.get()));
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

void print_results() {
  auto line = [](const char* name, const Series& s) {
    std::printf("%-34s %7zu round trips  %9.0f per second  median %7.1f us\n", name, s.periods_us.size(), s.rate(),
                s.median_us());
  };
  line("__SHELL_INTERNALS__.invoke(echo)", invoke_series);
  line("bare script message with reply", bare_series);
  std::printf("invoke / bare: %.3f of the round trips per second, %.3f times the median latency\n",
              invoke_series.rate() / bare_series.rate(), invoke_series.median_us() / bare_series.median_us());
}

bool handle_command(shell::Invoke& invoke) {
  if (invoke.command() == "echo") {
    auto value = invoke.raw_arg("value");
    if (!value) {
      invoke.reject(value.error());
      return true;
    }
    invoke_series.arrived((*value)->value("round", -1));
    invoke.resolve(**value);
    return true;
  }
  if (invoke.command() != "bench_done") return false;
  int status = 0;
  if (auto error = invoke.optional_raw_arg("error"); error && *error) {
    std::fprintf(stderr, "invoke_bench: the page failed: %s\n", (*error)->dump().c_str());
    status = 1;
  } else {
    print_results();
  }
  invoke.resolve(nullptr);
  invoke.app().exit(status);
  return true;
}

shell::Status setup(shell::App& app) {
  // The bare handler must exist before the page runs, so the window starts
  // blank and loads the page once the handler is registered.
  auto window = shell::WindowBuilder(app, "bench", shell::ExternalUrl{"about:blank"})
                    .title("invoke bench")
                    .inner_size({640, 480})
                    .build();
  if (!window) return std::unexpected(window.error());
  std::string url = fmt::format("{}bench.html?n={}&rounds={}&warm={}", shell::local_content_base,
                                calls_per_kind / rounds, rounds, warm_up_calls);
  return (*window)->with_webview([url](WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench_bare", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bench_bare", G_CALLBACK(on_bare_message), nullptr);
    webkit_web_view_load_uri(view, url.c_str());
  });
}

int bench_main() {
  shell::Context context;
  context.identifier = "org.shellprobe.invokebench";
  context.product_name = context.package_name = "invokebench";
  context.version = "0.0.0";
  context.config.identifier = context.identifier;
  context.capability_documents.push_back(bench_capability);
  context.assets.emplace("/bench.html", shell::Asset{bench_page, "text/html", ""});

  shell::Builder builder;
  builder.invoke_handler(handle_command).setup(setup);
  auto app = builder.build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "invoke_bench: building the application failed: %s\n", app.error().c_str());
    return 1;
  }
  std::printf("%d sequential round trips of each kind, in %d alternating rounds\n",
              calls_per_kind / rounds * rounds, rounds);
  std::fflush(stdout);
  (*app)->run([](shell::App&, const shell::RunEvent&) {});
  std::unreachable();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) calls_per_kind = std::max(rounds, std::atoi(argv[1]));
  return shell::start_process(bench_main);
}
