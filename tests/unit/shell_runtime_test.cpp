#include "shell/runtime.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;
constexpr auto deadline = 30s;

// A value handed over from a runtime thread, awaited with a deadline.
template <typename T>
class Handover {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    changed_.notify_all();
  }
  std::optional<T> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, deadline, [this] { return value_.has_value(); });
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> value_;
};

// Tasks hold their state by shared pointer: a task that runs late, after a
// failed test has returned, must not touch a destroyed frame.
TEST(ShellRuntime, SpawnRunsOffTheCallingThread) {
  auto ran_on = std::make_shared<Handover<std::thread::id>>();
  runtime().spawn([ran_on] { ran_on->put(std::this_thread::get_id()); });
  auto id = ran_on->wait();
  ASSERT_TRUE(id) << "task did not run";
  EXPECT_NE(*id, std::this_thread::get_id());
}

TEST(ShellRuntime, SpawnAfterWaitsAtLeastTheDelay) {
  auto ran_at = std::make_shared<Handover<std::chrono::steady_clock::time_point>>();
  auto start = std::chrono::steady_clock::now();
  runtime().spawn_after(150ms, [ran_at] { ran_at->put(std::chrono::steady_clock::now()); });
  auto at = ran_at->wait();
  ASSERT_TRUE(at) << "delayed task did not run";
  EXPECT_GE(*at - start, 150ms);
}

TEST(ShellRuntime, BlockingWorkDoesNotNeedAFreeWorker) {
  // Both workers wait for something only the blocking pool provides: if
  // blocking work shared the workers' threads it could never run.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int workers_done = 0;
  };
  auto shared = std::make_shared<Shared>();
  for (int i = 0; i < 2; ++i)
    runtime().spawn([shared] {
      std::unique_lock lock(shared->mutex);
      shared->changed.wait_for(lock, 2 * deadline, [&] { return shared->released; });
      ++shared->workers_done;
      shared->changed.notify_all();
    });
  auto ran_on = std::make_shared<Handover<std::thread::id>>();
  runtime().spawn_blocking([shared, ran_on] {
    ran_on->put(std::this_thread::get_id());
    std::lock_guard lock(shared->mutex);
    shared->released = true;
    shared->changed.notify_all();
  });
  auto id = ran_on->wait();
  ASSERT_TRUE(id) << "blocking work did not run";
  EXPECT_NE(*id, std::this_thread::get_id());

  std::unique_lock lock(shared->mutex);
  EXPECT_TRUE(shared->changed.wait_for(lock, deadline, [&] { return shared->workers_done == 2; }));
}

}  // namespace
}  // namespace shell
