#include "shell/plugins/single_instance.h"

#include <cstdio>
#include <expected>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <unistd.h>

#include "shell/app.h"
#include "shell/gobject_holder.h"
#include "shell/plugins/instance_bus.h"
#include "shell/session_bus.h"

namespace shell {

namespace {

void unavailable(const std::string& why) {
  std::fprintf(stderr, "[shell] Single instance is unavailable, running on its own: %s\n", why.c_str());
}

class SingleInstancePlugin final : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

  ~SingleInstancePlugin() override {
    // The service thread may be in the callback, waiting for the GUI thread
    // that is tearing the application down; joining it here could hang the
    // exit. The process is ending, so the service ends with it.
    (void)listener_.release();
  }

  std::string name() const override { return "single-instance"; }

  // Asking the bus for the name, and handing this launch to a running
  // instance, wait for other processes (a running instance may hang for the
  // whole timeout): done on a thread of its own, while the GUI thread runs
  // its loop. The set-up hook waits for the outcome, so a launch that hands
  // itself over has set nothing up.
  void start(App& app, std::function<void()> done) override {
    std::thread([this, &app, done = std::move(done)] {
      decide(app);
      done();
    }).detach();
  }

 private:
  // Returns once this process owns the name or runs on its own; ends the
  // process when a running instance took the launch.
  void decide(App& app) {
    // A connection of the service's own, not GLib's shared one: that one ends
    // the process when the bus goes away, and while this service held it for
    // the whole run, nothing else in the process could connect to a bus that
    // came back. Losing the bus costs this process its name; a later launch
    // then runs on its own.
    auto bus = connect_session_bus_privately();
    if (!bus) {
      unavailable("no session bus: " + bus.error());
      return;
    }
    const std::string& identifier = app.context().identifier;
    std::string failure;
    // Twice: the running instance may end between our finding its name and
    // our call, and then this launch can become the running instance itself.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto claimed = InstanceListener::claim(bus->get(), identifier, [this, &app](Launch launch) {
        callback_(app, std::move(launch.args), std::move(launch.cwd));
      });
      if (!claimed) {
        unavailable(claimed.error());
        return;
      }
      if (*claimed) {
        listener_ = std::move(*claimed);
        return;
      }
      auto handed = forward_launch(bus->get(), identifier, current_launch());
      if (handed) {
        // Nothing of this launch is left to do; static destructors would
        // only race the threads that GTK and the bus have started. (Not
        // fflush(nullptr): it waits for a thread that is reading stdin.)
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
      }
      failure = handed.error().message;
      // An owner that hangs would only make the second try wait as long.
      if (!handed.error().owner_gone) break;
    }
    unavailable("the running instance did not answer: " + failure);
  }

  SecondInstanceCallback callback_;
  std::unique_ptr<InstanceListener> listener_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance_plugin(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace shell
