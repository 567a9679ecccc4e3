#pragma once
// The D-Bus side of single instance: the first process owns a well-known name
// on the session bus and serves the launches that later processes hand it.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/window.h"

namespace shell {

// What a later launch hands over: its argument list (the program first) and
// its working folder, both as the bytes the system gave it.
struct Launch {
  std::vector<std::string> args;
  std::string cwd;
};

// The launch of this process, from /proc/self/cmdline and the working folder.
Launch current_launch();

// Owns the name and answers launches on a thread of its own, so that a busy
// GUI thread never keeps a later launch waiting.
class InstanceListener {
 public:
  // Serves the launch object on `bus`, then asks for `name` without queueing.
  // The listener when this process now owns the name; null when another
  // process owns it; an error when `name` is not a bus name or the bus fails.
  // `on_launch` runs on the listener's thread, once per launch, after the
  // launching process has had its answer. Waits for the bus daemon, so it
  // refuses with an error on the GUI thread.
  static std::expected<std::unique_ptr<InstanceListener>, std::string> claim(
      GDBusConnection* bus, const std::string& name, std::function<void(Launch)> on_launch);

  // Stops serving and gives the name back (on the GUI thread without waiting
  // for the bus to have taken it). Waits for a running `on_launch`,
  // so never destroy it from a thread that such a call may be waiting for.
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  InstanceListener(GDBusConnection* bus, std::string name, std::function<void(Launch)> on_launch);
  // Registers the launch object, dispatched in the listener's context.
  Status serve();
  // The listener thread's body: runs its context until the listener ends.
  void run();
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, void* self);

  struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
  };
  struct LoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };

  GObjectHolder<GDBusConnection> bus_;
  std::string name_;
  std::function<void(Launch)> on_launch_;
  std::unique_ptr<GMainContext, ContextUnref> context_;
  std::unique_ptr<GMainLoop, LoopUnref> loop_;
  std::thread thread_;
  guint registration_ = 0;
  bool owns_name_ = false;
};

struct ForwardFailure {
  std::string message;
  // The owner is gone (or not serving yet): the name may be free to take.
  // Otherwise it did not answer in time or refused.
  bool owner_gone = false;
};

// Hands `launch` to the process that owns `name`, and waits (10 s at most)
// for it to take it. Only a launch that is handing itself over calls it,
// before it has set anything up; it refuses with an error on the GUI thread.
std::expected<void, ForwardFailure> forward_launch(GDBusConnection* bus, const std::string& name, const Launch& launch);

}  // namespace shell
