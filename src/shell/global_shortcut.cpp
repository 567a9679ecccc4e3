/*
 * Grabs key combinations on the X root window, so that they arrive whichever window has the focus,
 * and calls a handler when one is pressed and released. A listener thread polls the X connection
 * and a wake pipe, runs queued grab requests and turns key events into handler calls, so the
 * handler runs on that thread. register_shortcut queues a request from another thread, wakes the
 * listener and waits for its answer. X errors are sorted by connection, which lets a refused grab
 * be reported to its caller.
 */
#include "shell/global_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "shell/server_timeline.h"

namespace shell {

namespace {

// The few libX11 entry points the service needs, resolved at run time.
struct X11Library {
  decltype(&XOpenDisplay) open_display = nullptr;
  decltype(&XCloseDisplay) close_display = nullptr;
  decltype(&XDefaultRootWindow) default_root_window = nullptr;
  decltype(&XKeysymToKeycode) keysym_to_keycode = nullptr;
  decltype(&XGrabKey) grab_key = nullptr;
  decltype(&XUngrabKey) ungrab_key = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XPending) pending = nullptr;
  decltype(&XNextEvent) next_event = nullptr;
  decltype(&XConnectionNumber) connection_number = nullptr;
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XkbSetDetectableAutoRepeat) set_detectable_auto_repeat = nullptr;
};

// The slot's own type drives the cast, so the name passed in must be the function the slot was
// declared from; the compiler cannot check this.
template <typename F>
bool resolve(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

std::expected<const X11Library*, std::string> load_x11() {
  // Runs once, on the first call, even if several threads arrive together. A failure is kept as
  // well: later calls return the same error without trying to load again.
  static const std::expected<X11Library, std::string> library = []() -> std::expected<X11Library, std::string> {
    // Kept loaded for the rest of the run: the listener uses it until exit.
    void* handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(fmt::format("cannot load libX11: {}", dlerror()));
    X11Library x;
    bool ok = resolve(handle, "XOpenDisplay", x.open_display) && resolve(handle, "XCloseDisplay", x.close_display) &&
              resolve(handle, "XDefaultRootWindow", x.default_root_window) &&
              resolve(handle, "XKeysymToKeycode", x.keysym_to_keycode) && resolve(handle, "XGrabKey", x.grab_key) &&
              resolve(handle, "XUngrabKey", x.ungrab_key) && resolve(handle, "XSync", x.sync) &&
              resolve(handle, "XPending", x.pending) && resolve(handle, "XNextEvent", x.next_event) &&
              resolve(handle, "XConnectionNumber", x.connection_number) &&
              resolve(handle, "XSetErrorHandler", x.set_error_handler) &&
              resolve(handle, "XkbSetDetectableAutoRepeat", x.set_detectable_auto_repeat);
    if (!ok) return std::unexpected(std::string("libX11 lacks a function the global shortcuts need"));
    return x;
  }();
  if (!library) return std::unexpected(library.error());
  return &*library;
}

bool running_under_wayland() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either sign is enough. An empty WAYLAND_DISPLAY counts as unset.
  return (session && std::string_view(session) == "wayland") || (wayland && *wayland);
}

// X errors arrive through one process-wide handler. Ours records the errors of
// the listeners' own connections and passes every other one on to the
// handler it replaced (GDK's), so the toolkit's error handling is unchanged.
std::mutex error_mutex;
// Each pointer leads into a live service object, so its entry must go before that object does.
// Guarded by error_mutex.
std::vector<std::pair<Display*, int*>> error_slots;  // connection -> last error code
XErrorHandler previous_error_handler = nullptr;
bool error_handler_installed = false;

// Xlib calls this on whichever thread is reading from the connection when the error arrives. The
// lock is released before the previous handler is called, so that handler never runs with
// error_mutex held.
int record_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(error_mutex);
    for (auto& [own, slot] : error_slots)
      if (own == display) {
        *slot = event->error_code;
        return 0;
      }
  }
  return previous_error_handler ? previous_error_handler(display, event) : 0;
}

std::string x_error_text(int code) {
  switch (code) {
    case BadAccess:
      return "the key combination is already grabbed by another program";
    case BadValue:
      return "the key or its modifiers are not valid";
    default:
      return fmt::format("X error {}", code);
  }
}

// Builds the mask without any lock bits. Control and Alt, for example, give 4 | 8 = 12.
unsigned x_modifiers(const Shortcut& shortcut) {
  unsigned mask = 0;
  if (shortcut.has(ShortcutModifier::Alt)) mask |= Mod1Mask;
  if (shortcut.has(ShortcutModifier::Control)) mask |= ControlMask;
  if (shortcut.has(ShortcutModifier::Super)) mask |= Mod4Mask;
  if (shortcut.has(ShortcutModifier::Shift)) mask |= ShiftMask;
  return mask;
}

// Caps Lock and Num Lock must not keep a shortcut from firing.
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned ignored_modifiers = LockMask | Mod2Mask;
constexpr unsigned relevant_modifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// One registered shortcut in the form X reports it: events carry a keycode, not a key symbol. The
// modifiers leave out the lock bits.
struct Grab {
  Shortcut shortcut;
  KeyCode keycode = 0;
  unsigned modifiers = 0;
  bool held = false;  // pressed and not yet released
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  X11GlobalShortcuts(App& app, ShortcutHandler handler) : app_(app), handler_(std::move(handler)) {}

  // The order matters. The listener is joined first because it uses the display and the pipe; the
  // error slot goes before the display is closed because it points at last_error_. A service that
  // never started its listener skips the join and frees just what it had opened.
  ~X11GlobalShortcuts() override {
    if (listener_.joinable()) {
      // Set before the wake, so that the listener finds it when poll() returns; its poll() has no
      // timeout.
      stop_ = true;
      wake();
      listener_.join();
    }
    if (display_) {
      {
        std::lock_guard lock(error_mutex);
        std::erase_if(error_slots, [&](const auto& slot) { return slot.first == display_; });
      }
      x_->close_display(display_);
    }
    for (int fd : wake_pipe_)
      if (fd >= 0) close(fd);
  }

  std::expected<void, std::string> start(const X11Library* x) {
    x_ = x;
    // Starting still succeeds here, so the application runs without shortcuts and learns of it
    // when it registers one.
    if (running_under_wayland()) return {};  // no display: every bind reports it
    display_ = x_->open_display(nullptr);
    if (!display_) return std::unexpected(std::string("cannot open the X display"));
    {
      std::lock_guard lock(error_mutex);
      // Installed once for all services. A second installation would get record_x_error back as
      // its own predecessor, and an error from a foreign connection would then recurse without
      // end.
      if (!error_handler_installed) {
        previous_error_handler = x_->set_error_handler(record_x_error);
        error_handler_installed = true;
      }
      error_slots.emplace_back(display_, &last_error_);
    }
    // A held key then repeats presses only, with one release at the end.
    x_->set_detectable_auto_repeat(display_, True, nullptr);
    if (pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return std::unexpected(fmt::format("cannot create a pipe: {}", std::strerror(errno)));
    // Last step of the start: the display and the pipe must be ready, because from here on the
    // listener uses them without a lock.
    listener_ = std::thread([this] { listen(); });
    return {};
  }

  // Blocks the caller until the listener has tried the grab, and returns the outcome of that
  // attempt.
  std::expected<void, std::string> register_shortcut(const Shortcut& shortcut) override {
    if (!display_) return std::unexpected(std::string("global shortcuts are not available under Wayland"));
    // The listener would wait here for a task that only it can run, and so never return.
    if (std::this_thread::get_id() == listener_.get_id())
      return std::unexpected(std::string("cannot register a shortcut from its own handler"));
    std::packaged_task<std::expected<void, std::string>()> task([this, shortcut] { return grab(shortcut); });
    auto result = task.get_future();
    {
      std::lock_guard lock(requests_mutex_);
      // Queued before the wake, so that the listener finds the request once it has read the byte.
      requests_.push_back(std::move(task));
    }
    wake();
    return result.get();
  }

 private:
  void wake() {
    char byte = 1;
    // The pipe does not block. If it is full the write fails, but the bytes already in it wake the
    // listener just the same.
    if (wake_pipe_[1] >= 0) (void)!write(wake_pipe_[1], &byte, 1);
  }

  // Listener thread: every Xlib call on the service's connection happens here.
  std::expected<void, std::string> grab(const Shortcut& shortcut) {
    KeyCode keycode = x_->keysym_to_keycode(display_, shortcut.key);
    // Zero must not reach the grab call: X reads keycode 0 as AnyKey and would grab the whole
    // keyboard.
    if (keycode == 0) return std::unexpected(std::string("the key does not exist on this keyboard"));
    const unsigned modifiers = x_modifiers(shortcut);
    Window root = x_->default_root_window(display_);
    last_error_ = 0;
    // X matches the modifiers of a grab exactly, so each lock state needs its own grab. For
    // Control and Alt (12) these are 12, 14 with Caps Lock, 28 with Num Lock and 30 with both.
    for (unsigned variant : lock_variants)
      x_->grab_key(display_, keycode, modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    // A grab request has no reply, and its error arrives later. The sync waits until the server
    // has handled all four, so last_error_ is settled when it is read.
    x_->sync(display_, False);
    if (last_error_ != 0) {
      const int error = last_error_;
      // One refused variant fails the whole shortcut, so the variants that did succeed are given
      // back. The second sync brings in any errors from this before the code is cleared.
      for (unsigned variant : lock_variants) x_->ungrab_key(display_, keycode, modifiers | variant, root);
      x_->sync(display_, False);
      last_error_ = 0;
      return std::unexpected(x_error_text(error));
    }
    grabs_.push_back(Grab{shortcut, keycode, modifiers, false});
    return {};
  }

  void run_requests() {
    char drain[64];
    // Emptied before the queue is taken. A request added after the swap writes a new byte and
    // wakes the next poll(); draining last could swallow that byte and leave the request waiting.
    while (read(wake_pipe_[0], drain, sizeof drain) > 0) {
    }
    std::deque<std::packaged_task<std::expected<void, std::string>()>> pending;
    {
      std::lock_guard lock(requests_mutex_);
      pending.swap(requests_);
    }
    // Run without the lock, so other threads can queue requests while a grab waits for the server.
    for (auto& task : pending) task();
  }

  void handle(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const XKeyEvent& key = event.xkey;
    // The 32-bit server time, as the protocol carries it.
    const auto at = timeline_.place(static_cast<std::uint32_t>(key.time), ServerTimeline::Clock::now());
    // Drops lock and mouse button bits. Control and Shift with Num Lock on arrive as 4 + 1 + 16 =
    // 21 and become 5, the value stored in the grab.
    const unsigned state = key.state & relevant_modifiers & ~ignored_modifiers;
    for (auto& grab : grabs_) {
      if (grab.keycode != key.keycode) continue;
      if (event.type == KeyPress) {
        // A held key sends further presses, and the flag swallows them: press, press, press,
        // release gives one Pressed and one Released.
        if (grab.held || state != grab.modifiers) continue;
        grab.held = true;
        handler_(app_, grab.shortcut, ShortcutState::Pressed, at);
      } else if (grab.held) {
        // The modifiers may already be up: the release belongs to the press.
        grab.held = false;
        handler_(app_, grab.shortcut, ShortcutState::Released, at);
      }
    }
  }

  void listen() {
    pollfd fds[2] = {{x_->connection_number(display_), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    while (!stop_) {
      // Events already read into Xlib's queue are not seen by poll().
      while (x_->pending(display_) > 0) {
        XEvent event;
        x_->next_event(display_, &event);
        handle(event);
      }
      // Sleeps until an X event or a wake byte comes. Grabbing can pull events into Xlib's queue
      // while it syncs, so after run_requests the loop empties that queue again before it sleeps.
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents & POLLIN) run_requests();
      if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the X server went away
    }
  }

  // Held by reference and passed to each handler call, so the App must outlive the service.
  App& app_;
  ShortcutHandler handler_;
  const X11Library* x_ = nullptr;
  Display* display_ = nullptr;
  int last_error_ = 0;  // written by the error handler on the listener thread
  int wake_pipe_[2] = {-1, -1};
  std::thread listener_;
  std::atomic<bool> stop_{false};
  // Guards requests_ alone, the one container that callers and the listener share.
  std::mutex requests_mutex_;
  std::deque<std::packaged_task<std::expected<void, std::string>()>> requests_;
  std::vector<Grab> grabs_;  // listener thread only
  ServerTimeline timeline_;  // listener thread only
};

}  // namespace

std::expected<std::shared_ptr<GlobalShortcuts>, std::string> GlobalShortcuts::create(App& app,
                                                                                     ShortcutHandler handler) {
  auto x = load_x11();
  if (!x) return std::unexpected(x.error());
  auto service = std::make_shared<X11GlobalShortcuts>(app, std::move(handler));
  // On failure the service is destroyed on return, and its destructor releases whatever start had
  // already opened.
  if (auto started = service->start(*x); !started) return std::unexpected(started.error());
  return service;
}

}  // namespace shell
