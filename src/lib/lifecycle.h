#pragma once
// The main window's first reveal, hide-on-close, and the last address saved on
// close and at exit. Every window is built hidden; the main window "lumo" is
// shown at most once automatically: by its first finished load or by the
// fallback timer, whichever claims `reveal_claimed` first. Any user action
// that shows or hides windows claims it too, so a later load never brings a
// hidden window back.
#include <atomic>
#include <chrono>
#include <memory>

#include "shell/app.h"

namespace orbitdesk {

// Set once the automatic first reveal may no longer happen; only goes to true.
using RevealClaimed = std::shared_ptr<std::atomic<bool>>;

// Focus follows a plain show after this delay, so the window manager has
// mapped the window before it is asked to focus it.
inline constexpr std::chrono::milliseconds FOCUS_DELAY_AFTER_SHOW{30};
// The main window shows at the latest this long after set-up.
inline constexpr std::chrono::milliseconds REVEAL_FALLBACK_DELAY{3000};

// Claims the reveal with one atomic exchange; the caller that claims it starts
// show_main_window_task. Any thread.
void show_main_window_once(std::shared_ptr<shell::Window> window, bool fullscreen,
                           const RevealClaimed& reveal_claimed);

// Runs on the async runtime: show, then full screen and focus at once, or
// focus after FOCUS_DELAY_AFTER_SHOW (on the runtime's timer, never sleeping).
void show_main_window_task(std::shared_ptr<shell::Window> window, bool fullscreen);

// Arms the first-reveal fallback: REVEAL_FALLBACK_DELAY from now, on the
// runtime's timer, show_main_window_once. Returns at once.
void delayed_main_window_show(std::shared_ptr<shell::Window> window, bool fullscreen,
                              RevealClaimed reveal_claimed);

// Page-load hook: a finished load (not about:) reveals the main window once
// (unless it starts hidden) and shows a hidden numbered window or popup.
void handle_page_load(shell::Window& window, const shell::PageLoadEvent& event,
                      const RevealClaimed& reveal_claimed, bool start_hidden, bool start_fullscreen);

// Window-event hook: a close request of the main window saves the last address
// (when restoring is on) and, with hide-on-close, hides the window instead.
void handle_window_event(shell::Window& window, shell::WindowEvent& event,
                         const RevealClaimed& reveal_claimed, bool restore_last_url, bool hide_on_close);

// Runs on the async runtime: leaves full screen (and refocuses), minimises and
// hides the main window, in one pass.
void hide_main_window(std::shared_ptr<shell::Window> window);

// Run-event hook: the final exit event stops the downloads still running
// (their unfinished files are removed) and saves the last address when
// restoring is on.
void handle_run_event(shell::App& app, const shell::RunEvent& event, bool restore_last_url);

}  // namespace orbitdesk
