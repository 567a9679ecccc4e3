/*
 * Keeps a map from window label to remembered state, filled from the store file at setup. A new
 * window's entry is filtered by the configured flags and applied to it; a close request or a save
 * observes the live window and merges the result back into the map. Only a save, explicit or at
 * exit, writes the map to disk. Setup has to run first, since until then there is no file path and
 * a save returns an error. One mutex guards the map and the path, and is not held during trips to
 * the GUI thread.
 */
#include "shell/plugins/window_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <gtk/gtk.h>

#include "shell/app.h"
#include "shell/gui_thread.h"

namespace shell {

namespace {

// The window's state now, or nothing when the window is gone. One trip to
// the GUI thread, where the window's queries answer at once.
std::optional<WindowState> observe_window(Window& window) {
  return call_on_gui([&window]() -> std::optional<WindowState> {
    auto maximized = window.is_maximized();
    auto fullscreen = window.is_fullscreen();
    auto minimized = window.is_minimized();
    auto visible = window.is_visible();
    auto decorated = window.is_decorated();
    // One failed query discards the whole observation, so a window that is going away leaves its
    // stored entry as it was.
    if (!maximized || !fullscreen || !minimized || !visible || !decorated) return std::nullopt;
    WindowState state;
    state.maximized = *maximized;
    state.fullscreen = *fullscreen;
    state.visible = *visible;
    state.decorated = *decorated;
    // Size and position stay absent here, so the merge keeps the earlier ones. A window stored at
    // 800x600 and then maximized to 1920x1080 is still remembered as 800x600, with maximized true.
    // The minimized state itself is not stored.
    if (*maximized || *fullscreen || *minimized) return state;
    // The file's reader accepts extents from 1 up, so a zero size would be lost on the next run.
    if (auto size = window.inner_size(); size && size->width > 0 && size->height > 0)
      state.size = WindowGeometrySize{static_cast<std::int32_t>(size->width), static_cast<std::int32_t>(size->height)};
    // GTK keeps the size of a hidden window but not its position, which is
    // chosen anew when the window is shown again.
    if (*visible) {
      if (auto position = window.outer_position()) state.position = WindowGeometryPosition{position->x, position->y};
    }
    return state;
  });
}

// True when enough of the window would lie on a connected monitor to be
// grabbed: a monitor that was unplugged since must not strand the window
// off screen. In GTK's logical pixels.
bool reachable(const LogicalPosition& position, const LogicalSize& size) {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display there are no monitors to check against, so the position is accepted.
  if (!display) return true;
  // A window smaller than 50 pixels needs to be visible only to its own extent: one 30 wide needs
  // 30.
  const double need_width = std::clamp(size.width, 1.0, 50.0);
  const double need_height = std::clamp(size.height, 1.0, 50.0);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // The overlap of window and monitor; it is negative when they lie apart. With a monitor
    // spanning 0 to 1920 and a window 800 wide at x 1900, it is 1920 - 1900 = 20, short of the 50
    // needed.
    const double left = std::max<double>(area.x, position.x);
    const double right = std::min<double>(area.x + area.width, position.x + size.width);
    const double top = std::max<double>(area.y, position.y);
    const double bottom = std::min<double>(area.y + area.height, position.y + size.height);
    if (right - left >= need_width && bottom - top >= need_height) return true;
  }
  return false;
}

// Gives a window that is being created its saved state, before it is first
// shown. The store holds physical pixels, as the window reports them.
void restore(Window& window, const WindowState& state) {
  // Each step's result is dropped, so one that fails does not stop the rest. Both references stay
  // valid because the call waits for its result.
  call_on_gui([&window, &state] {
    double scale = 1;
    // Without a primary monitor the scale stays 1, and it never drops below 1. At scale 2 a saved
    // width of 1601 becomes 800.
    if (auto monitor = window.primary_monitor(); monitor && *monitor) scale = std::max(1.0, (*monitor)->scale_factor);
    if (state.decorated) (void)window.set_decorations(*state.decorated);
    std::optional<LogicalSize> size;
    if (state.size) {
      size = LogicalSize{std::floor(state.size->width / scale), std::floor(state.size->height / scale)};
      (void)window.set_size(*size);
    } else if (auto now = window.inner_size()) {
      // Not applied to the window; it only gives the reachability check an extent when no size was
      // saved.
      size = LogicalSize{now->width / scale, now->height / scale};
    }
    if (state.position && size) {
      // Rounds toward negative infinity, also left of or above the origin: -101 at scale 2 becomes
      // -51.
      const LogicalPosition position{std::floor(state.position->x / scale), std::floor(state.position->y / scale)};
      if (reachable(position, *size)) (void)window.set_position(position);
    }
    if (state.maximized && *state.maximized) (void)window.maximize();
    // GTK keeps these requests for a window that is not shown yet; the window
    // operations offer no unmaximize, and their full-screen switch waits for
    // the window manager.
    const bool unmaximize = state.maximized && !*state.maximized;
    // An absent value asks for nothing; a recorded false is applied just as a recorded true is.
    if (unmaximize || state.fullscreen) {
      (void)window.with_gtk_window([unmaximize, fullscreen = state.fullscreen](GtkWindow* native) {
        if (unmaximize) gtk_window_unmaximize(native);
        if (fullscreen && *fullscreen) gtk_window_fullscreen(native);
        if (fullscreen && !*fullscreen) gtk_window_unfullscreen(native);
      });
    }
    // Visibility comes last, so a window shown here already has its other state requested.
    if (state.visible) (void)(*state.visible ? window.show() : window.hide());
  });
}

class WindowStatePlugin final : public Plugin {
 public:
  explicit WindowStatePlugin(WindowStateOptions options) : options_(std::move(options)) {}

  std::string name() const override { return "window-state"; }

  Status setup(App& app) override {
    auto folder = app.path().app_config_dir();
    std::lock_guard lock(mutex_);
    // Not fatal: the error stays in file_ for later saves to return, while states are still
    // recorded and restored in memory during this run.
    if (!folder) {
      file_ = std::unexpected(folder.error());
      std::fprintf(stderr, "[shell] Window state is not kept: %s\n", folder.error().c_str());
      return {};
    }
    file_ = *folder + "/" + options_.file_name;
    auto states = read_window_state_file(*file_);
    if (states) {
      states_ = std::move(*states);
    } else {
      // The map stays empty but the path is kept, so the next save replaces the file that was
      // ignored.
      std::fprintf(stderr, "[shell] Ignoring the window state file: %s\n", states.error().c_str());
    }
    return {};
  }

  void on_window_created(Window& window) override {
    const std::string& label = window.label();
    if (!window_state_tracks(options_, label)) return;
    if (std::ranges::find(options_.skip_initial_restore, label) != options_.skip_initial_restore.end()) return;
    WindowState state;
    {
      // Held only while the entry is copied. Restoring waits for the GUI thread, which would
      // deadlock if that thread were itself waiting for this mutex.
      std::lock_guard lock(mutex_);
      auto it = states_.find(label);
      if (it == states_.end()) return;
      state = select_window_state(it->second, options_.flags);
    }
    restore(window, state);
  }

  void on_window_event(Window& window, WindowEvent& event) override {
    if (event.kind != WindowEventKind::CloseRequested) return;
    // Recorded now because a closed window can no longer be observed at exit. If the close is
    // cancelled, a later record simply updates the entry.
    if (window_state_tracks(options_, window.label())) record(window, options_.flags);
  }

  void on_run_event(App& app, const RunEvent& event) override {
    if (event.kind != RunEventKind::Exit) return;
    if (auto saved = save(app, options_.flags); !saved)
      std::fprintf(stderr, "[shell] Could not save the window state: %s\n", saved.error().c_str());
  }

  // Refreshes the windows open now, then writes the whole map, so entries of windows closed
  // earlier or not opened in this run are kept. The lock spans the write, which keeps two saves
  // from overlapping.
  Status save(App& app, WindowStateFlags flags) {
    for (const auto& window : app.windows()) {
      if (window && window_state_tracks(options_, window->label())) record(*window, flags);
    }
    std::lock_guard lock(mutex_);
    if (!file_) return std::unexpected(file_.error());
    return write_window_state_file(*file_, states_);
  }

 private:
  void record(Window& window, WindowStateFlags flags) {
    auto observed = observe_window(window);
    if (!observed) return;
    std::lock_guard lock(mutex_);
    // Indexing creates an empty entry for a new label, which is why it comes after the check that
    // the window was observed.
    merge_window_state(states_[window.label()], *observed, flags);
  }

  const WindowStateOptions options_;
  std::mutex mutex_;  // guards what follows
  WindowStates states_;
  std::expected<std::string, std::string> file_ = std::unexpected(std::string("the window state store is not set up"));
};

}  // namespace

void merge_window_state(WindowState& stored, const WindowState& observed, WindowStateFlags flags) {
  auto take = [flags](WindowStateFlags flag, auto& into, const auto& from) {
    // Tests whether a value is present, not whether it is true: an observed false replaces a
    // stored true. With flags 5 (size and maximized) and no observed size, only maximized changes.
    if (contains(flags, flag) && from) into = from;
  };
  take(WindowStateFlags::SIZE, stored.size, observed.size);
  take(WindowStateFlags::POSITION, stored.position, observed.position);
  take(WindowStateFlags::MAXIMIZED, stored.maximized, observed.maximized);
  take(WindowStateFlags::VISIBLE, stored.visible, observed.visible);
  take(WindowStateFlags::DECORATIONS, stored.decorated, observed.decorated);
  take(WindowStateFlags::FULLSCREEN, stored.fullscreen, observed.fullscreen);
}

// Merging into an empty state leaves the unselected parts absent, which a restore passes over.
WindowState select_window_state(const WindowState& state, WindowStateFlags flags) {
  WindowState selected;
  merge_window_state(selected, state, flags);
  return selected;
}

bool window_state_tracks(const WindowStateOptions& options, const std::string& label) {
  // The deny list wins: the filter is not asked about a label named there.
  if (std::ranges::find(options.denylist, label) != options.denylist.end()) return false;
  // An empty std::function throws when called, so it is tested first.
  return !options.label_filter || options.label_filter(label);
}

std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options) {
  return std::make_unique<WindowStatePlugin>(std::move(options));
}

Status save_window_state(App& app, WindowStateFlags flags) {
  // The cast gives null both for a missing plugin and for one of another type under this name.
  auto* store = dynamic_cast<WindowStatePlugin*>(app.plugin("window-state"));
  if (!store) return std::unexpected(std::string("the window state store is not registered"));
  return store->save(app, flags);
}

}  // namespace shell
