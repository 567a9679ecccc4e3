#pragma once
// Waiting for work that the GUI thread finishes later (an engine callback, a
// window-manager answer) from any thread, without deadlocking on the GUI
// thread itself.
#include <functional>
#include <future>
#include <memory>

#include "shell/gui_thread.h"

namespace shell {

// Runs the GUI thread's main loop until `done` holds. Only on the GUI thread.
void iterate_gui_until(const std::function<bool()>& done);

// Starts `start` on the GUI thread and waits for the value it hands to its
// completion callback (which must be called exactly once, on the GUI
// thread). On the GUI thread the main loop keeps running while it waits.
template <typename T>
T await_on_gui(std::function<void(std::function<void(T)>)> start) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  on_gui([promise, start = std::move(start)] {
    start([promise](T value) { promise->set_value(std::move(value)); });
  });
  if (on_gui_thread())
    iterate_gui_until([&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return result.get();
}

}  // namespace shell
