/*
 * Controls when windows appear, what closing the main window does and what happens at exit. A
 * finished page load and a fallback timer can both reveal the main window; they meet in
 * show_main_window_once, where the shared reveal_claimed flag lets only the first through. Hiding
 * on close sets the same flag, so a late reveal cannot bring the window back. Showing and hiding
 * the main window run as tasks on the shell's runtime, outside the event handlers.
 */
#include "lib/lifecycle.h"

#include <string>
#include <utility>

#include "app/invoke/download_engine.h"
#include "app/window/last_url.h"
#include "app/window/new_window.h"
#include "app/window/window_labels.h"
#include "shell/runtime.h"
#include "shell/url.h"

namespace orbitdesk {

namespace {

// about:blank and friends are placeholders, never the site itself.
bool is_about_address(const std::string& url) {
  // An address that does not parse is not taken for a placeholder, so its page load can still
  // reveal a window.
  const auto parsed = shell::Url::parse(url);
  return parsed && parsed->scheme() == "about";  // the parser lower-cases schemes
}

}  // namespace

void show_main_window_once(std::shared_ptr<shell::Window> window, bool fullscreen,
                           const RevealClaimed& reveal_claimed) {
  // exchange sets the flag and returns its old value in one step. A separate test and store could
  // let the page load and the timer both pass.
  if (reveal_claimed->exchange(true)) return;
  shell::runtime().spawn(
      [window = std::move(window), fullscreen]() mutable { show_main_window_task(std::move(window), fullscreen); });
}

// Results are ignored, so a step that fails does not hold back the next. Full screen takes the
// focus at once; otherwise the focus waits for the delay, and the lambda keeps the window object
// alive until then.
void show_main_window_task(std::shared_ptr<shell::Window> window, bool fullscreen) {
  (void)window->show();
  if (fullscreen) {
    (void)window->set_fullscreen(true);
    (void)window->set_focus();
    return;
  }
  shell::runtime().spawn_after(FOCUS_DELAY_AFTER_SHOW, [window = std::move(window)] { (void)window->set_focus(); });
}

void delayed_main_window_show(std::shared_ptr<shell::Window> window, bool fullscreen,
                              RevealClaimed reveal_claimed) {
  // The timer is not cancelled when the page loads in time; it then finds the flag taken and does
  // nothing.
  shell::runtime().spawn_after(
      REVEAL_FALLBACK_DELAY, [window = std::move(window), fullscreen, reveal_claimed = std::move(reveal_claimed)]() mutable {
        show_main_window_once(std::move(window), fullscreen, reveal_claimed);
      });
}

void handle_page_load(shell::Window& window, const shell::PageLoadEvent& event,
                      const RevealClaimed& reveal_claimed, bool start_hidden, bool start_fullscreen) {
  if (event.kind != shell::PageLoadKind::Finished) return;
  if (is_about_address(event.url)) return;

  const std::string& label = window.label();
  if (label == main_window_label) {
    // Returns without claiming the flag, so a start in hiding leaves the first reveal open to
    // another caller.
    if (start_hidden) return;
    if (auto main_window = window.app().get_window(main_window_label))
      show_main_window_once(std::move(main_window), start_fullscreen, reveal_claimed);
  } else if (label.starts_with(extra_window_label_prefix)) {
    // Extra windows have no one-time flag: each finished load of a real page makes sure the window
    // is visible.
    if (auto extra_window = window.app().get_window(label)) ensure_window_visible(*extra_window);
  }
}

void handle_window_event(shell::Window& window, shell::WindowEvent& event,
                         const RevealClaimed& reveal_claimed, bool restore_last_url, bool hide_on_close) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  if (window.label() != main_window_label) return;

  // Saved first, so the address is kept also when the window is only hidden.
  if (restore_last_url) save_last_url(window.app());
  if (!hide_on_close) return;

  reveal_claimed->store(true);
  auto handle = window.shared_from_this();
  // The task holds its own reference, because it may run after this handler has returned.
  shell::runtime().spawn([handle = std::move(handle)]() mutable { hide_main_window(std::move(handle)); });
  event.prevent_close();
}

// If the full-screen state cannot be read it counts as off, and the window is minimised and hidden
// all the same.
void hide_main_window(std::shared_ptr<shell::Window> window) {
  // A window hidden while full screen would come back full screen over
  // everything; leave that state first.
  if (window->is_fullscreen().value_or(false)) {
    (void)window->set_fullscreen(false);
    (void)window->set_focus();
  }
  (void)window->minimize();
  (void)window->hide();
}

void handle_run_event(shell::App& app, const shell::RunEvent& event, bool restore_last_url) {
  if (event.kind != shell::RunEventKind::Exit) return;
  // Every orderly exit passes here: no half-written download stays behind.
  stop_downloads();
  // Saved here as well as on close, since the program can exit without a close request to the main
  // window.
  if (restore_last_url) save_last_url(app);
}

}  // namespace orbitdesk
