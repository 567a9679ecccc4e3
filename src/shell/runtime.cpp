#include "shell/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include <asio.hpp>

namespace shell {

namespace {

constexpr int worker_threads = 2;
constexpr int blocking_threads = 4;

// Tasks and timers on an io_context served by two workers, blocking work on
// a separate pool so file-system waits never hold up the workers.
//
// The runtime lives until the process ends: it is created once and never
// destroyed, and its threads are never joined. Exiting therefore never waits
// for a task (a download in progress, a pending 3 s timer) and no thread
// touches a destroyed runtime while static objects are torn down.
class AsioRuntime final : public Runtime {
 public:
  AsioRuntime() : work_(asio::make_work_guard(io_)), blocking_(blocking_threads) {
    for (int i = 0; i < worker_threads; ++i) std::thread([this] { io_.run(); }).detach();
  }

  void spawn(std::function<void()> task) override { asio::post(io_, std::move(task)); }

  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
      if (!error) task();
    });
  }

  void spawn_blocking(std::function<void()> work) override { asio::post(blocking_, std::move(work)); }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
};

AsioRuntime* start_runtime() {
  try {
    return new AsioRuntime();
  } catch (const std::exception& e) {
    // No threads: nothing asynchronous could ever run.
    std::fprintf(stderr, "[shell] cannot start the async runtime: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

Runtime& runtime() {
  static AsioRuntime* const instance = start_runtime();  // never destroyed, see AsioRuntime
  return *instance;
}

}  // namespace shell
