// Web-view windows in the real engine: operations from any thread, page
// loads, close requests, new windows, engine downloads, cookies and the
// local-content scheme.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell_gui_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell_test::wait_until;

// A page without a script: its title never begins with "done:", so page_reported() stays false for
// it until a test sets such a title itself, as the eval() call below does.
constexpr const char* plain_page = "<!doctype html><title>plain</title><p>plain</p>";

// Reports what the local-content scheme answers for an asset, a folder
// address and a missing file.
constexpr const char* fetch_page = R"HTML(<!doctype html><script>
Promise.all(['/data.json', '/docs/', '/missing.txt'].map(function (path) {
  return fetch(path).then(function (response) {
    return response.text().then(function (body) {
      return { status: response.status, type: response.headers.get('content-type'),
               policy: response.headers.get('content-security-policy'), extra: response.headers.get('x-extra'), body: body };
    });
  });
})).then(function (all) { document.title = 'done:' + JSON.stringify(all); },
         function (e) { document.title = 'done:' + JSON.stringify(String(e)); });
</script>)HTML";

// Takes the address to open from its own fragment, so one asset serves for different targets:
// opener.html#about%3Ablank opens about:blank. window.open() gives null when the request is
// denied, and the title then reads done:null.
constexpr const char* opener_page = R"HTML(<!doctype html><script>
var opened = window.open(decodeURIComponent(location.hash.slice(1)));
document.title = 'done:' + (opened ? 'opened' : 'null');
</script>)HTML";

// Each test gets its own application, whose hooks append to the vectors below while pages report
// through their titles. The test body runs on the GUI thread, so a result that arrives through the
// event loop has to be awaited with wait_until() before it is checked.
class WebViewWindows : public ::testing::Test {
 protected:
  // Where the application can't be built, the skip also passes over the test body, so a test may
  // use app_ without checking it for null.
  void SetUp() override {
    shell::Context context;
    context.identifier = "test.shell.windows";
    context.assets["/plain.html"] = {plain_page, "text/html", ""};
    context.assets["/fetch.html"] = {fetch_page, "text/html", ""};
    context.assets["/opener.html"] = {opener_page, "text/html", ""};
    context.assets["/probe.html"] = {shell_test::probe_page, "text/html", ""};
    context.assets["/data.json"] = {R"({"a":1})", "application/json", ""};
    context.assets["/docs/index.html"] = {"docs", "text/html", ""};
    context.config.security.csp = "default-src 'self' 'unsafe-inline'";
    context.config.security.headers["X-Extra"] = "yes";
    // The pattern main-* lets popups (main-popup-1) and second windows (main-2) call echo too; a
    // label outside these two patterns gets no permission from this document.
    context.capability_documents.emplace_back(
        R"({"identifier": "t", "webviews": ["main", "main-*"], "permissions": ["allow-echo"]})");
    shell::Builder builder;
    builder
        .invoke_handler([](shell::Invoke& invoke) {
          // Returning false leaves a command unclaimed. The reply is the caller's label, so a test
          // can tell which window's bridge carried the call.
          if (invoke.command() != "echo") return false;
          invoke.resolve(invoke.label());
          return true;
        })
        .on_page_load([this](shell::Window& window, const shell::PageLoadEvent& event) {
          app_loads_.push_back(window.label() + " " + (event.kind == shell::PageLoadKind::Started ? "started " : "finished ") + event.url);
        })
        .on_window_event([this](shell::Window& window, shell::WindowEvent& event) {
          // The request is recorded before the answer is chosen, so a prevented close leaves an
          // entry as well. keep_on_close_ is read anew at each request, which lets a test change
          // the answer between two calls.
          if (event.kind == shell::WindowEventKind::CloseRequested) {
            window_events_.push_back(window.label() + " close-requested");
            if (keep_on_close_) event.prevent_close();
          }
          if (event.kind == shell::WindowEventKind::Destroyed) window_events_.push_back(window.label() + " destroyed");
        });
    auto built = builder.build(std::move(context));
    if (!built) GTEST_SKIP() << "no display: " << built.error();
    app_ = std::move(*built);
    temp_ = fs::temp_directory_path() / ("shell-window-test-" + std::to_string(::getpid()));
    fs::create_directories(temp_);
  }
  // Runs after a skipped SetUp() too, when temp_ is still empty and there is nothing to remove.
  // The error_code overload keeps a failed removal from throwing. The application still exists
  // here; it goes with the fixture's members afterwards.
  void TearDown() override {
    std::error_code ignored;
    if (!temp_.empty()) fs::remove_all(temp_, ignored);
  }

  // Returns an unbuilt builder, so a test can add its own handlers or settings before build(). The
  // title handler keeps the latest title by label, and this is how page scripts hand their results
  // to the test.
  shell::WindowBuilder window(const std::string& label, shell::WebviewUrl url) {
    shell::WindowBuilder builder(*app_, label, std::move(url));
    builder.visible(false).on_document_title_changed(
        [this](shell::Window& window, const std::string& title) { titles_[window.label()] = title; });
    return builder;
  }
  // operator[] makes an empty entry for a label that has not reported yet, which fails the prefix
  // check and keeps the wait going. The result is false if the time runs out, so callers assert
  // it.
  bool page_reported(const std::string& label) {
    return wait_until([&] { return titles_[label].starts_with("done:"); });
  }

  // Declared before the application: its windows still report (a title, a
  // Destroyed event) into these while the application closes them on its way
  // out, so these must outlive it.
  std::map<std::string, std::string> titles_;
  std::vector<std::string> app_loads_;
  std::vector<std::string> window_events_;
  bool keep_on_close_ = false;
  std::unique_ptr<shell::App> app_;
  fs::path temp_;
};

TEST_F(WebViewWindows, OperationsWorkFromAWorkerThreadAndFromTheGuiThread) {
  auto built = window("main", shell::AppUrl{"plain.html"}).title("first").build();
  ASSERT_TRUE(built.has_value()) << built.error();
  auto main = *built;
  // url() may not give the page's address at once, so the test waits; otherwise the worker's
  // reading of it below could come too early.
  ASSERT_TRUE(wait_until([&] { return main->url().value_or("") == "appasset://localhost/plain.html"; }));

  // visible_after_hide, decorated and theme start at the value the test does not expect, and each
  // value_or() fallback in the worker does the same, so a reading that fails can't pass for one
  // that worked.
  struct Seen {
    std::string title;
    bool visible_after_show = false, visible_after_hide = true, decorated = true;
    std::string url;
    shell::Theme theme = shell::Theme::Light;
    shell::Status zoom, bad_zoom, navigate_bad, eval;
  } seen;
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    (void)main->set_title("from a worker");
    seen.title = main->title().value_or("?");
    (void)main->show();
    seen.visible_after_show = main->is_visible().value_or(false);
    (void)main->hide();
    seen.visible_after_hide = main->is_visible().value_or(true);
    (void)main->set_decorations(false);
    seen.decorated = main->is_decorated().value_or(true);
    seen.url = main->url().value_or("");
    (void)main->set_theme(shell::Theme::Dark);
    seen.theme = main->theme().value_or(shell::Theme::Light);
    seen.zoom = main->set_zoom(1.5);
    seen.bad_zoom = main->set_zoom(0);
    seen.navigate_bad = main->navigate("not an address");
    seen.eval = main->eval("document.title = 'done:evaluated'");
    shell::on_gui([&] { finished = true; });
  });
  // The worker's calls depend on the GUI thread, so this thread must run the loop until finished
  // is set and only then join; joining first could block both. The join also makes the plain
  // fields of seen readable here.
  ASSERT_TRUE(wait_until([&] { return finished.load(); }));
  worker.join();

  EXPECT_EQ(seen.title, "from a worker");
  EXPECT_TRUE(seen.visible_after_show);
  EXPECT_FALSE(seen.visible_after_hide);
  EXPECT_FALSE(seen.decorated);
  EXPECT_EQ(seen.url, "appasset://localhost/plain.html");
  EXPECT_EQ(seen.theme, shell::Theme::Dark);
  EXPECT_TRUE(seen.zoom.has_value());
  EXPECT_FALSE(seen.bad_zoom.has_value());
  EXPECT_FALSE(seen.navigate_bad.has_value());
  EXPECT_TRUE(seen.eval.has_value());
  EXPECT_TRUE(page_reported("main"));

  // The same calls on the GUI thread run in place.
  EXPECT_TRUE(main->set_title("on the gui thread").has_value());
  EXPECT_EQ(main->title().value_or(""), "on the gui thread");
  EXPECT_TRUE(main->set_size({640, 480}).has_value());
  EXPECT_TRUE(main->set_theme(std::nullopt).has_value());
  EXPECT_EQ(app_->get_window("main"), main);
  EXPECT_EQ(app_->windows().size(), 1u);

  auto duplicate = window("main", shell::AppUrl{"plain.html"}).build();
  EXPECT_FALSE(duplicate.has_value());
}

TEST_F(WebViewWindows, PageLoadsReachTheWindowHandlerAndTheApplicationHook) {
  std::vector<std::string> window_loads;
  auto built = window("main", shell::AppUrl{"plain.html"})
                   .on_page_load([&](shell::Window&, const shell::PageLoadEvent& event) {
                     window_loads.push_back(event.kind == shell::PageLoadKind::Started ? "started" : "finished");
                   })
                   .build();
  ASSERT_TRUE(built.has_value()) << built.error();
  // Only the application's hook is awaited, so the window's own handler must have heard the
  // finished event by then as well.
  ASSERT_TRUE(wait_until([&] { return app_loads_.size() >= 2; }));
  EXPECT_EQ(window_loads, (std::vector<std::string>{"started", "finished"}));
  EXPECT_EQ(app_loads_, (std::vector<std::string>{"main started appasset://localhost/plain.html",
                                                   "main finished appasset://localhost/plain.html"}));
}

TEST_F(WebViewWindows, LocalContentServesAssetsWithTheConfiguredHeaders) {
  ASSERT_TRUE(window("main", shell::AppUrl{"fetch.html"}).build().has_value());
  ASSERT_TRUE(page_reported("main"));
  // Drops the five characters of done:. The entries keep the order of the paths in fetch_page,
  // since Promise.all() does: 0 is /data.json, 1 is /docs/, 2 is /missing.txt.
  json report = json::parse(titles_["main"].substr(5));
  ASSERT_TRUE(report.is_array()) << report;
  EXPECT_EQ(report[0]["status"], 200);
  EXPECT_EQ(report[0]["type"], "application/json");
  EXPECT_EQ(report[0]["body"], R"({"a":1})");
  EXPECT_EQ(report[0]["policy"], "default-src 'self' 'unsafe-inline'");
  EXPECT_EQ(report[0]["extra"], "yes");
  EXPECT_EQ(report[1]["body"], "docs");
  EXPECT_EQ(report[2]["status"], 404);
}

TEST_F(WebViewWindows, ACloseRequestCanBeCancelledAndAClosedWindowRefusesOperations) {
  auto built = window("main", shell::AppUrl{"plain.html"}).build();
  ASSERT_TRUE(built.has_value()) << built.error();
  auto main = *built;
  keep_on_close_ = true;
  // Nothing is awaited after request_close(): on the GUI thread the handler has been asked, and
  // the window closed if allowed, by the time it returns.
  ASSERT_TRUE(main->request_close().has_value());
  EXPECT_EQ(app_->get_window("main"), main);
  EXPECT_TRUE(main->is_visible().has_value());

  keep_on_close_ = false;
  ASSERT_TRUE(main->request_close().has_value());
  EXPECT_EQ(window_events_,
            (std::vector<std::string>{"main close-requested", "main close-requested", "main destroyed"}));
  EXPECT_EQ(app_->get_window("main"), nullptr);
  EXPECT_TRUE(app_->windows().empty());
  EXPECT_FALSE(main->is_visible().has_value());
  // main still holds the Window object after the close, so calls remain possible and answer with
  // an error that names the label.
  EXPECT_EQ(main->set_title("x").error(), "window 'main' is closed");
  EXPECT_FALSE(main->with_webview([](WebKitWebView*) {}).has_value());

  // close() goes without asking.
  auto second = window("main-2", shell::AppUrl{"plain.html"}).build();
  ASSERT_TRUE(second.has_value());
  keep_on_close_ = true;
  ASSERT_TRUE((*second)->close().has_value());
  EXPECT_EQ(app_->get_window("main-2"), nullptr);
  EXPECT_EQ(window_events_.back(), "main-2 destroyed");
}

TEST_F(WebViewWindows, WithWebviewRunsLaterOnTheGuiThread) {
  auto built = window("main", shell::AppUrl{"plain.html"}).build();
  ASSERT_TRUE(built.has_value());
  WebKitWebView* seen = nullptr;
  bool ran_in_place = true;
  ASSERT_TRUE((*built)->with_webview([&](WebKitWebView* view) { seen = view; }).has_value());
  // Read before the loop runs again: seen still being null here shows the callback was put off.
  // The callbacks write to locals by reference, so each is awaited before the test ends.
  ran_in_place = seen != nullptr;
  ASSERT_TRUE(wait_until([&] { return seen != nullptr; }));
  EXPECT_FALSE(ran_in_place);
  GtkWindow* gtk_window = nullptr;
  ASSERT_TRUE((*built)->with_gtk_window([&](GtkWindow* window) { gtk_window = window; }).has_value());
  EXPECT_TRUE(wait_until([&] { return gtk_window != nullptr; }));
}

TEST_F(WebViewWindows, NewWindowRequestsAreCreatedOrDenied) {
  std::vector<std::string> requested;
  bool allow = true;
  // An empty response denies the request. Otherwise the popup is built with the request's features
  // and its Window returned. The address is recorded first, so the count in the label starts at 1:
  // main-popup-1.
  auto handler = [&](const shell::NewWindowRequest& request) -> shell::NewWindowResponse {
    requested.push_back(request.url);
    EXPECT_TRUE(request.features.opener && request.features.opener->get());
    if (!allow) return {};
    auto popup = window("main-popup-" + std::to_string(requested.size()), shell::ExternalUrl{request.url})
                     .window_features(request.features)
                     .build();
    EXPECT_TRUE(popup.has_value()) << popup.error();
    return {popup ? *popup : nullptr};
  };
  // An address for the popup that itself calls the bridge.
  shell::GText escaped(g_uri_escape_string("probe.html#[[\"echo\",{}]]", nullptr, FALSE));
  ASSERT_TRUE(window("main", shell::AppUrl{std::string("opener.html#") + escaped.get()})
                  .on_new_window(handler)
                  .build()
                  .has_value());
  ASSERT_TRUE(page_reported("main"));
  EXPECT_EQ(titles_["main"], "done:opened");
  ASSERT_EQ(requested, (std::vector<std::string>{"appasset://localhost/probe.html#[[%22echo%22,{}]]"}));
  auto popup = app_->get_window("main-popup-1");
  ASSERT_NE(popup, nullptr);
  // The engine loaded the requested page into the popup, whose own bridge answers.
  ASSERT_TRUE(page_reported("main-popup-1"));
  json popup_report = json::parse(titles_["main-popup-1"].substr(5));
  EXPECT_EQ(popup_report["label"], "main-popup-1");
  // echo answers with the caller's label, so this shows the call was credited to the popup and not
  // to its opener.
  EXPECT_EQ(popup_report["results"][0]["ok"], "main-popup-1");

  allow = false;
  titles_.erase("main-2");
  ASSERT_TRUE(window("main-2", shell::AppUrl{"opener.html#about%3Ablank"}).on_new_window(handler).build().has_value());
  ASSERT_TRUE(page_reported("main-2"));
  EXPECT_EQ(titles_["main-2"], "done:null");
  EXPECT_EQ(requested.back(), "about:blank");
  EXPECT_EQ(app_->windows().size(), 3u);
}

TEST_F(WebViewWindows, EngineDownloadsGoWhereTheHandlerSaysOrNowhere) {
  shell_test::TestServer server;
  server.serve("/attachment", {"payload", "application/octet-stream",
                               {{"Content-Disposition", "attachment; filename=\"report.txt\""}}});
  std::vector<std::string> events;
  bool allow = true;
  const fs::path chosen = temp_ / "chosen.txt";
  // The requested alternative holds a pointer, so setting destination through it reaches the
  // sender, while the finished one is held by value. The suggested file name is recorded before it
  // is overwritten; returning false vetoes the download.
  auto handler = [&](shell::Window& window, shell::DownloadEvent event) {
    if (auto* requested = std::get_if<shell::DownloadRequested*>(&event)) {
      events.push_back(window.label() + " requested " + (*requested)->url + " " +
                       fs::path((*requested)->destination).filename().string());
      (*requested)->destination = chosen.string();
      return allow;
    }
    const auto& finished = std::get<shell::DownloadFinished>(event);
    events.push_back("finished " + finished.path.value_or("-") + (finished.success ? " ok" : " failed"));
    return true;
  };
  auto built = window("main", shell::AppUrl{"plain.html"}).on_download(handler).build();
  ASSERT_TRUE(built.has_value());
  const std::string address = server.origin() + "/attachment";
  ASSERT_TRUE((*built)->navigate(address).has_value());
  ASSERT_TRUE(wait_until([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"main requested " + address + " report.txt",
                                              "finished " + chosen.string() + " ok"}));
  std::ifstream saved(chosen);
  std::stringstream content;
  content << saved.rdbuf();
  EXPECT_EQ(content.str(), "payload");

  // A vetoed download is cancelled and never reported as finished.
  allow = false;
  events.clear();
  fs::remove(chosen);
  ASSERT_TRUE((*built)->navigate(address).has_value());
  ASSERT_TRUE(wait_until([&] { return !events.empty(); }));
  // The engine's last word on the cancelled download comes on the loop too.
  wait_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(WebViewWindows, CookiesAreReadFromOtherThreadsAndKeptPerStorage) {
  shell_test::TestServer server;
  // Max-Age makes this a persistent cookie, not one that ends with the session. HttpOnly hides it
  // from page scripts, yet cookies_for_url() must still return it.
  server.serve("/login", {"<title>in</title>", "text/html", {{"Set-Cookie", "session=abc; Path=/; Max-Age=600; HttpOnly"}}});
  server.serve("/plain", {plain_page});
  const fs::path profile = temp_ / "profile";
  auto built = window("main", shell::ExternalUrl{server.origin() + "/login"}).data_directory(profile.string()).build();
  ASSERT_TRUE(built.has_value()) << built.error();
  auto main = *built;
  ASSERT_TRUE(wait_until([&] { return app_loads_.size() >= 2; }));

  // The cookies live in the engine's network process: a worker waits for
  // them while the GUI thread runs on.
  auto from_worker = [&](const std::shared_ptr<shell::Window>& window, const std::string& url) {
    // A plain variable: the worker writes it, and it is read only after the join. The GUI thread
    // keeps running its loop until finished is set.
    std::expected<std::vector<shell::Cookie>, std::string> cookies;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
      cookies = window->cookies_for_url(url);
      shell::on_gui([&] { finished = true; });
    });
    EXPECT_TRUE(wait_until([&] { return finished.load(); }));
    worker.join();
    return cookies;
  };
  auto cookies = from_worker(main, server.origin() + "/");
  ASSERT_TRUE(cookies.has_value()) << cookies.error();
  ASSERT_EQ(cookies->size(), 1u);
  EXPECT_EQ((*cookies)[0].name, "session");
  EXPECT_EQ((*cookies)[0].value, "abc");
  EXPECT_TRUE((*cookies)[0].http_only);
  // A profile folder keeps its cookies on disk.
  EXPECT_TRUE(fs::exists(profile / "cookies.sqlite"));
  EXPECT_FALSE(from_worker(main, "no address").has_value());
  // The GUI thread never waits for them.
  EXPECT_FALSE(main->cookies_for_url(server.origin() + "/").has_value());

  // An incognito window shares nothing with it.
  auto private_window = window("main-2", shell::ExternalUrl{server.origin() + "/plain"}).incognito(true).build();
  ASSERT_TRUE(private_window.has_value()) << private_window.error();
  auto none = from_worker(*private_window, server.origin() + "/");
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(WebViewWindows, AProxyCarriesTheWindowsRequests) {
  shell_test::TestServer proxy;
  proxy.serve("/through-proxy", {plain_page});
  // A malformed proxy address fails the build and leaves the label main free for the next window.
  EXPECT_FALSE(window("main", shell::AppUrl{"plain.html"}).proxy_url("not a proxy").build().has_value());
  // The host name need not resolve: a client of an HTTP proxy sends it the full address, so seeing
  // the path at the proxy proves the route.
  auto built = window("main", shell::ExternalUrl{"http://proxied.example/through-proxy"})
                   .proxy_url(proxy.origin())
                   .build();
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_TRUE(wait_until([&] {
    return std::ranges::find(proxy.requests(), "/through-proxy") != proxy.requests().end();
  }));
}

TEST_F(WebViewWindows, ThePrimaryMonitorIsDescribedInPhysicalPixels) {
  auto built = window("main", shell::AppUrl{"plain.html"}).build();
  ASSERT_TRUE(built.has_value());
  // Two layers: the expected holds a failure to ask, while the optional inside it is empty when
  // the display names no primary monitor, which skips the rest.
  auto monitor = (*built)->primary_monitor();
  ASSERT_TRUE(monitor.has_value()) << monitor.error();
  if (!*monitor) GTEST_SKIP() << "the display names no primary monitor";
  EXPECT_GT((*monitor)->size.width, 0u);
  EXPECT_GE((*monitor)->scale_factor, 1.0);
  EXPECT_LE((*monitor)->work_area.size.width, (*monitor)->size.width);
  EXPECT_LE((*monitor)->work_area.size.height, (*monitor)->size.height);
}

}  // namespace
