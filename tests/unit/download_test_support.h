/*
 * Lets download code run in tests without a real window or web engine, and without touching the
 * user's own folders or environment. The application shares ownership of its windows with the
 * test, and each window refers back to the application, which therefore has to outlive them. The
 * folder and environment helpers undo their changes in their destructors. A last helper turns the
 * callback-based file download into a call that waits for the result.
 */
#pragma once
// Stand-ins for the application and a window, for the download tests: the
// window records the scripts it is asked to evaluate and answers cookie and
// address queries from fixed values; the application holds managed state and
// a few windows by label.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/invoke/download_engine.h"
#include "app/invoke/page_http.h"
#include "shell/app.h"
#include "shell/window.h"
#include "unused_app.h"

namespace download_test {

class FakeApp;

// The mutex guards the two recordings, so scripts and cookie queries may arrive from another
// thread while a test reads them. The public settings are written without it, so change them only
// while no download is using the window.
class FakeWindow final : public shell::Window {
 public:
  FakeWindow(shell::App& app, std::string label) : app_(app), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  shell::App& app() const override { return app_; }

  // A refused script is not recorded, so scripts() lists only what the window accepted.
  shell::Status eval(std::string script) override {
    std::lock_guard lock(mutex_);
    if (refuse_eval) return std::unexpected(std::string("the window is closing"));
    scripts_.push_back(std::move(script));
    return {};
  }
  // Fails until a test sets current_url, which stands for a window with no page loaded.
  std::expected<std::string, std::string> url() override {
    if (!current_url) return std::unexpected(std::string("no page"));
    return *current_url;
  }
  // Returns the same cookies for every address, with no filtering by domain or path. A test that
  // cares which address was asked for has to look at cookie_queries().
  std::expected<std::vector<shell::Cookie>, std::string> cookies_for_url(std::string url) override {
    std::lock_guard lock(mutex_);
    cookie_queries_.push_back(url);
    return cookies;
  }
  // Returns a copy, so the caller can go through it without holding the lock while more scripts
  // arrive.
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  std::vector<std::string> cookie_queries() const {
    std::lock_guard lock(mutex_);
    return cookie_queries_;
  }

  std::optional<std::string> current_url;
  std::vector<shell::Cookie> cookies;
  // Makes eval fail as it would in a window that is being closed.
  bool refuse_eval = false;

  // Nothing else is used by downloads.
  shell::Status show() override { return unused(); }
  shell::Status hide() override { return unused(); }
  shell::Status minimize() override { return unused(); }
  shell::Status unminimize() override { return unused(); }
  shell::Status maximize() override { return unused(); }
  shell::Status toggle_maximize() override { return unused(); }
  shell::Status set_fullscreen(bool) override { return unused(); }
  std::expected<bool, std::string> is_fullscreen() override { return unused_value<bool>(); }
  std::expected<bool, std::string> is_visible() override { return unused_value<bool>(); }
  std::expected<bool, std::string> is_minimized() override { return unused_value<bool>(); }
  std::expected<bool, std::string> is_maximized() override { return unused_value<bool>(); }
  shell::Status set_focus() override { return unused(); }
  shell::Status set_title(std::string) override { return unused(); }
  std::expected<std::string, std::string> title() override { return unused_value<std::string>(); }
  shell::Status set_theme(std::optional<shell::Theme>) override { return unused(); }
  std::expected<shell::Theme, std::string> theme() override { return unused_value<shell::Theme>(); }
  shell::Status set_resizable(bool) override { return unused(); }
  shell::Status start_dragging() override { return unused(); }
  shell::Status set_size(shell::LogicalSize) override { return unused(); }
  std::expected<shell::PhysicalSize, std::string> inner_size() override { return unused_value<shell::PhysicalSize>(); }
  std::expected<shell::PhysicalPosition, std::string> outer_position() override {
    return unused_value<shell::PhysicalPosition>();
  }
  shell::Status set_position(shell::LogicalPosition) override { return unused(); }
  std::expected<bool, std::string> is_decorated() override { return unused_value<bool>(); }
  shell::Status set_decorations(bool) override { return unused(); }
  shell::Status request_close() override { return unused(); }
  shell::Status close() override { return unused(); }
  shell::Status set_zoom(double) override { return unused(); }
  shell::Status reload() override { return unused(); }
  shell::Status navigate(std::string) override { return unused(); }
  std::expected<std::optional<shell::Monitor>, std::string> primary_monitor() override {
    return unused_value<std::optional<shell::Monitor>>();
  }
  shell::Status with_webview(std::function<void(WebKitWebView*)>) override { return unused(); }
  shell::Status with_gtk_window(std::function<void(GtkWindow*)>) override { return unused(); }

 private:
  // ADD_FAILURE marks the test as failed but does not stop it, so an error still has to be
  // returned to the caller.
  static shell::Status unused() {
    ADD_FAILURE() << "window operation not expected";
    return std::unexpected(std::string("unused"));
  }
  // The same for operations that return a value. The type cannot be deduced from arguments, so
  // each caller names it.
  template <typename T>
  static std::expected<T, std::string> unused_value() {
    ADD_FAILURE() << "window operation not expected";
    return std::unexpected(std::string("unused"));
  }

  shell::App& app_;
  std::string label_;
  // Mutable because the const readers lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  std::vector<std::string> cookie_queries_;
};

// Only the window lookups are defined here; the rest of the application interface, manage() among
// it, is inherited.
class FakeApp final : public UnusedApp {
 public:
  // An unknown or closed label gives null, which is how code under test learns that a window has
  // gone. The map is keyed by std::string, so the view is converted for the lookup.
  std::shared_ptr<shell::Window> get_window(std::string_view label) const override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second;
  }
  // Windows come in the order of their labels, not the order in which they were opened.
  std::vector<std::shared_ptr<shell::Window>> windows() const override {
    std::vector<std::shared_ptr<shell::Window>> all;
    for (const auto& [label, window] : windows_) all.push_back(window);
    return all;
  }

  // Returns the concrete type so that a test can reach the recordings, while the map keeps the
  // general one. Opening a label again replaces the earlier window in the lookups.
  std::shared_ptr<FakeWindow> open_window(const std::string& label) {
    auto window = std::make_shared<FakeWindow>(*this, label);
    windows_[label] = window;
    return window;
  }
  // Only removes the window from the lookups. A test that still holds the pointer can go on
  // reading its scripts, and an unknown label changes nothing.
  void close_window(const std::string& label) { windows_.erase(label); }

 private:
  std::map<std::string, std::shared_ptr<shell::Window>> windows_;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  // mkdtemp creates the folder and writes its real name over the X characters in place, so the
  // pattern has to be a writable string and is stored only afterwards. Without a folder the whole
  // run stops.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumo-download-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // A test may have taken away write permission, and then the entries could not be deleted. The
    // error_code forms keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nothing, unsets) environment variables for one scope.
class ScopedEnv {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first change of a name saves the old value. If LANG is unset and then set to
    // zh_CN.UTF-8 in one scope, the value from before both calls is the one restored.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied at once, because a later setenv may invalidate the pointer from getenv.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // A name that had no value before is unset again, not left behind as an empty variable, since
  // the code under test treats an empty one as set.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace download_test

namespace orbitdesk {

// start_download_to_file waiting for the end, with the window's cookies.
// Returns the path the file was saved under.
inline std::expected<std::string, DownloadFailure> fetch_download_to_file(const DownloadHttpClient& client,
                                                                          shell::Window& window, shell::Url first,
                                                                          const std::optional<std::string>& user_agent,
                                                                          std::optional<std::string> referrer_base,
                                                                          const std::string& wanted_path) {
  // The callback below refers to this local promise, which works because the function does not
  // return before the outcome is set. The callback has to run exactly once: a second call would
  // throw, and without one the wait would never end.
  std::promise<std::expected<std::string, DownloadFailure>> outcome;
  auto result = outcome.get_future();
  // The window outlives the download: this call waits for its end.
  auto cookies = [&window](const shell::Url& target) { return cookie_header_for_url(window, target); };
  // The cookie callback receives the target address as an argument, so the header can be worked
  // out for whichever address is being requested.
  start_download_to_file(client, cookies, std::move(first), user_agent, std::move(referrer_base), wanted_path,
                         [&outcome](auto ended) { outcome.set_value(std::move(ended)); });
  // Blocks until the download has ended, then passes on either the saved path, which may differ
  // from the wanted one, or the failure.
  return result.get();
}

}  // namespace orbitdesk
