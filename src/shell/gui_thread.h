#pragma once
// Carrying work to the GUI thread (the thread that runs the GTK main loop).
#include <functional>
#include <future>
#include <type_traits>

namespace shell {

// Marks the calling thread as the GUI thread; called once by the application.
void mark_gui_thread();
bool on_gui_thread();

// Queues `work` on the GUI thread's main context (runs it at once when
// called on the GUI thread).
void on_gui(std::function<void()> work);
// Queues `work` on the GUI thread's main context, also when called there:
// it runs after the current handler has returned.
void queue_on_gui(std::function<void()> work);

// Runs `work` on the GUI thread and waits for its result. On the GUI thread
// it runs directly, so it never deadlocks there.
template <typename F>
auto call_on_gui(F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (on_gui_thread()) return work();
  std::packaged_task<R()> task(std::forward<F>(work));
  auto result = task.get_future();
  on_gui([&task] { task(); });
  return result.get();
}

}  // namespace shell
