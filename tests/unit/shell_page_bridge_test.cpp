// The page bridge in the real engine: a page's invoke reaching the command
// handler and its reply reaching the page, and every way a call is refused
// before any handler runs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/application.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell_gui_support.h"

namespace {

using nlohmann::json;
using shell_test::wait_until;

// A page that tries to catch what its bridge sends and to call with what it
// learnt: its own document token (which page code may ask for) and anything
// a property setter on every object caught.
constexpr const char* snooping_page = R"HTML(<!doctype html><script>
var caught = [];
Object.defineProperty(Object.prototype, 'k', { set: function (v) { caught.push(v); }, configurable: true });
JSON.stringify = function () { caught.push('stringify'); return '{}'; };
var channel = window.webkit.messageHandlers.__shell_ipc;
__SHELL_INTERNALS__.invoke('echo', { x: 5 }).then(function (echoed) {
  delete Object.prototype.k;
  var token = window.__SHELL_WHO__();
  var guesses = caught.concat(['0'.repeat(32), token]).map(function (key) {
    return channel.postMessage(String(key) + token + 'j' + location.href + '\n"echo"\n{}');
  });
  return Promise.all(guesses).then(function (answers) {
    document.title = 'done:' + [echoed.x, caught.length].concat(answers).join('|');
  });
});
</script>)HTML";

// Hyphens stand for the underscores of command names: allow-unknown-thing admits unknown_thing,
// which the handler does not know, so that call gets past the permission check and fails later.
// not_admitted is left out on purpose and fails at the check itself.
const char* const test_capability = R"({
  "identifier": "test-capability",
  "webviews": ["main", "main-*"],
  "permissions": ["allow-echo", "allow-fail", "allow-zoom", "allow-later", "allow-drop", "allow-twice", "allow-unknown-thing"]
})";

class ProbePlugin final : public shell::Plugin {
 public:
  std::string name() const override { return "probe"; }
  bool handle_command(const std::string& command, shell::Invoke& invoke) override {
    // Returning false without replying leaves the answer to the dispatcher, which rejects the call
    // as not found.
    if (command != "ping") return false;
    invoke.resolve("pong");
    return true;
  }
};

// Gives each test a fresh app, a local web server and a zeroed handler count, so the counts
// checked at the end of a test belong to that test alone.
class PageBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::Context context;
    context.identifier = "test.shell.bridge";
    context.assets["/probe.html"] = {shell_test::probe_page, "text/html", ""};
    context.assets["/host.html"] = {shell_test::host_page, "text/html", ""};
    context.assets["/snoop.html"] = {snooping_page, "text/html", ""};
    context.capability_documents.emplace_back(test_capability);
    shell::Builder builder;
    // The lambda keeps a plain pointer to the fixture, so the app must not outlive it. The fixture
    // owns the app for that reason.
    builder.plugin(std::make_unique<ProbePlugin>()).invoke_handler([this](shell::Invoke& invoke) {
      return handle(invoke);
    });
    auto built = builder.build(std::move(context));
    // Skipping in SetUp also keeps the test body from running, so no test meets an empty app_.
    if (!built) GTEST_SKIP() << "no display: " << built.error();
    app_ = std::move(*built);
    // The probe page is both an embedded asset and a page of this server, so the same calls can be
    // tried from local and remote content.
    server_.serve("/probe.html", {shell_test::probe_page});
    server_.serve("/frame.html", {shell_test::intruder_frame});
  }

  bool handle(shell::Invoke& invoke) {
    // Counted before the command is looked at, so unknown commands count too. A call refused by
    // the permission check must leave the number unchanged.
    ++handled_;
    const std::string& command = invoke.command();
    if (command == "echo") {
      json reply = {{"label", invoke.label()}, {"window", invoke.window() ? invoke.window()->label() : ""}};
      if (invoke.has_bytes_body())
        reply["bytes"] = true;
      else
        reply["x"] = *invoke.raw_arg("x").value_or(nullptr);
      invoke.resolve(reply);
    } else if (command == "fail") {
      invoke.reject("broken on purpose");
    } else if (command == "zoom") {
      auto percent = invoke.arg_number("percent");
      if (!percent) invoke.reject(percent.error());
      else invoke.resolve(*percent);
    } else if (command == "later") {
      // The thread captures a copy of the invoke, because the reference ends with this function.
      // The handler returns true before any reply exists.
      std::thread([invoke] { invoke.resolve("from a worker"); }).detach();
    } else if (command == "twice") {
      // Only the first reply may reach the page; the rejection after it has to be ignored.
      invoke.resolve("first");
      invoke.reject("second");
    } else if (command == "drop") {
      // No reply at all: the channel answers when the last holder lets go.
    } else {
      return false;
    }
    return true;
  }

  // Opens a window on `url` and waits for the page's report.
  json run_page(const std::string& label, const std::string& url) {
    // Shared with the title callback, which may still be called after this function has returned.
    auto titles = std::make_shared<std::string>();
    auto window = shell::WindowBuilder(*app_, label, shell::ExternalUrl{url})
                      .visible(false)
                      .on_document_title_changed([titles](shell::Window&, const std::string& title) { *titles = title; })
                      .build();
    EXPECT_TRUE(window.has_value()) << window.error();
    if (!window) return nullptr;
    // The page reports by setting its title to "done:" followed by JSON, so the wait ends on that
    // prefix and the parse below skips its five characters.
    EXPECT_TRUE(wait_until([&] { return titles->starts_with("done:"); })) << "page never reported for " << url;
    (void)(*window)->close();
    // The window has been closed by now even after a timeout, which lets one test open the label
    // main several times in a row.
    if (!titles->starts_with("done:")) return nullptr;
    return json::parse(titles->substr(5));
  }

  // Passes the calls to the page in the URL fragment. Percent-escaping keeps the quotes, brackets
  // and spaces of the JSON intact there.
  static std::string probe_url(const std::string& base, const json& calls) {
    shell::GText escaped(g_uri_escape_string(calls.dump().c_str(), nullptr, FALSE));
    return base + "/probe.html#" + escaped.get();
  }

  std::unique_ptr<shell::App> app_;
  shell_test::TestServer server_;
  int handled_ = 0;
};

TEST_F(PageBridge, AnAdmittedPageGetsRepliesAndEveryErrorRole) {
  // Each entry is a command and its argument. The page reports results in the same order, so
  // results[i] answers calls[i].
  const json calls = json::parse(R"([
    ["echo", {"x": 1}], ["echo", "bytes"], ["fail", {}], ["zoom", {"percent": "150"}], ["zoom", {}],
    ["zoom", {"percent": 99.5}], ["unknown_thing", {}], ["not_admitted", {}], ["later", {}], ["drop", {}],
    ["Echo", {}], ["twice", {}]
  ])");
  json report = run_page("main", probe_url("appasset://localhost", calls));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["label"], "main");
  const json& results = report["results"];
  ASSERT_EQ(results.size(), calls.size());
  EXPECT_EQ(results[0], json::parse(R"({"ok": {"label": "main", "window": "main", "x": 1}})"));
  EXPECT_EQ(results[1]["ok"]["bytes"], true);
  EXPECT_EQ(results[2], json::parse(R"({"err": "broken on purpose", "type": "string"})"));
  // The text "150" is not converted to a number; only a JSON number such as 99.5 is accepted.
  EXPECT_TRUE(results[3]["err"].get<std::string>().starts_with("invalid argument `percent` for command zoom"))
      << results[3];
  EXPECT_EQ(results[4]["err"], "command zoom is missing the required argument `percent`");
  EXPECT_EQ(results[5]["ok"], 99.5);
  EXPECT_EQ(results[6]["err"], "command unknown_thing not found");
  EXPECT_EQ(results[7]["err"], "Command not_admitted not allowed by ACL");
  EXPECT_EQ(results[8]["ok"], "from a worker");
  EXPECT_EQ(results[9]["err"], "command ended without a reply");
  // Command names are matched with case, so the permission for echo does not cover Echo.
  EXPECT_EQ(results[10]["err"], "Command Echo not allowed by ACL");
  EXPECT_EQ(results[11]["ok"], "first");
  // The two refused calls never reached the handler.
  EXPECT_EQ(handled_, 10);
}

TEST_F(PageBridge, WindowsAreAdmittedByLabel) {
  const json calls = json::parse(R"([["echo", {"x": 2}]])");
  // main-7 fits the pattern main-*, while other fits neither entry. The page in other still loads
  // and reports; only its call is refused.
  json numbered = run_page("main-7", probe_url("appasset://localhost", calls));
  EXPECT_EQ(numbered["results"][0]["ok"]["label"], "main-7");
  json other = run_page("other", probe_url("appasset://localhost", calls));
  EXPECT_EQ(other["label"], "other");
  EXPECT_EQ(other["results"][0]["err"], "Command echo not allowed by ACL");
}

TEST_F(PageBridge, RemotePagesNeedAnAddedOriginPattern) {
  const json calls = json::parse(R"([["echo", {"x": 3}]])");
  // The label main is admitted for embedded pages, but test_capability names no remote origin, so
  // the same label is refused here.
  json before = run_page("main", probe_url(server_.origin(), calls));
  EXPECT_EQ(before["results"][0]["err"], "Command echo not allowed by ACL");

  // Admits echo for the label main alone, and only on pages below this server's origin.
  shell::Capability remote{"remote", "", {"main"}, {"allow-echo"}, false, {server_.origin() + "/*"}};
  ASSERT_TRUE(app_->add_capability(remote).has_value());
  json admitted = run_page("main", probe_url(server_.origin(), calls));
  EXPECT_EQ(admitted["results"][0]["ok"]["x"], 3);
  // The same server under another host name is another origin.
  json foreign = run_page("main", probe_url(server_.origin("localhost"), calls));
  EXPECT_EQ(foreign["results"][0]["err"], "Command echo not allowed by ACL");
  // A remote-only capability does not open local content to another label.
  json local_other = run_page("main-1", probe_url(server_.origin(), calls));
  // main-1 fits test_capability, which covers no remote page, and the added capability names only
  // main, so neither admits this call.
  EXPECT_EQ(local_other["results"][0]["err"], "Command echo not allowed by ACL");
}

TEST_F(PageBridge, EmbeddedFramesCannotCallEvenFromAnAdmittedOrigin) {
  // Admits the frame's own origin for this window, so the refusals below can only be due to the
  // call coming from a frame.
  shell::Capability remote{"remote", "", {"main"}, {"allow-echo"}, false, {server_.origin() + "/*"}};
  ASSERT_TRUE(app_->add_capability(remote).has_value());
  const std::string frame = server_.origin() + "/frame.html";
  shell::GText escaped(g_uri_escape_string(frame.c_str(), nullptr, FALSE));
  json report = run_page("main", std::string("appasset://localhost/host.html#") + escaped.get());
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["internals"], "undefined");
  EXPECT_EQ(report["parent"], "blocked");
  // The frame posts straight to the message channel, without the bridge object it was not given.
  // The leading E marks an error answer.
  EXPECT_EQ(report["direct"], json::parse(R"(["ECommand echo not allowed by ACL", "ECommand echo not allowed by ACL"])"));
  EXPECT_EQ(handled_, 0);
}

TEST_F(PageBridge, PageCodeCannotLearnTheKeyItsCallsCarry) {
  auto titles = std::make_shared<std::string>();
  auto window = shell::WindowBuilder(*app_, "main", shell::AppUrl{"snoop.html"})
                    .visible(false)
                    .on_document_title_changed([titles](shell::Window&, const std::string& title) { *titles = title; })
                    .build();
  ASSERT_TRUE(window.has_value()) << window.error();
  ASSERT_TRUE(wait_until([&] { return titles->starts_with("done:"); }));
  // The page's own call worked, nothing was caught, and its own token with
  // a guessed key opens nothing.
  EXPECT_EQ(*titles, "done:5|0|ECommand echo not allowed by ACL|ECommand echo not allowed by ACL");
  EXPECT_EQ(handled_, 1);
}

// Hands invokes straight to dispatch, without a page or permission check: test_capability grants
// none of these names, yet the failures read "not found". A name without the plugin prefix goes to
// the app's handler, which does not know ping.
TEST_F(PageBridge, PluginCommandsGoToThePluginNamedInThem) {
  // Valid because the app the builder returns is an Application underneath.
  auto& app = static_cast<shell::Application&>(*app_);
  struct Recorder final : shell::ReplyChannel {
    void resolve(json value) override { reply = "resolved " + value.dump(); }
    void reject(std::string error) override { reply = "rejected " + error; }
    std::string reply;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plugin:probe|ping", "resolved \"pong\""},
      {"plugin:probe|nope", "rejected command plugin:probe|nope not found"},
      {"plugin:absent|ping", "rejected command plugin:absent|ping not found"},
      {"plugin:probe", "rejected command plugin:probe not found"},
      {"ping", "rejected command ping not found"},
  };
  for (const auto& [command, expected] : cases) {
    auto reply = std::make_shared<Recorder>();
    shell::Invoke invoke(app, command, json::object(), nullptr, "main", reply);
    app.dispatch(invoke);
    // Read directly after dispatch, so every command in the table has to answer before dispatch
    // returns.
    EXPECT_EQ(reply->reply, expected) << command;
  }
}

}  // namespace
