#pragma once
// The async runtime: tasks on worker threads, timers and a pool for blocking
// work (file creation, removal). GUI work is handed back with shell::on_gui.
#include <chrono>
#include <functional>

namespace shell {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs `task` on a worker thread.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `task` on a worker thread once `delay` has passed. Dropped when the
  // runtime shuts down first.
  virtual void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs `work` on the blocking pool, apart from the workers.
  virtual void spawn_blocking(std::function<void()> work) = 0;
};

// The process's runtime, started on first use.
Runtime& runtime();

}  // namespace shell
