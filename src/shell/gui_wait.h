#pragma once
// Waiting for work that the GUI thread finishes later (an engine callback, a
// window-manager answer) from any other thread; the GUI thread never waits.
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "shell/gui_thread.h"

namespace shell {

// Starts `start` on the GUI thread and waits for the value it hands to its
// completion callback (which must be called exactly once, on the GUI
// thread). On the GUI thread itself nothing waits, not even in a nested main
// loop: the value comes back when `start` completed at once, else
// `on_gui_thread_pending`.
template <typename T>
T await_on_gui(std::function<void(std::function<void(T)>)> start, T on_gui_thread_pending) {
  if (on_gui_thread()) {
    auto early = std::make_shared<std::optional<T>>();
    start([early](T value) { early->emplace(std::move(value)); });
    if (early->has_value()) return std::move(**early);
    return on_gui_thread_pending;
  }
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  on_gui([promise, start = std::move(start)] {
    start([promise](T value) { promise->set_value(std::move(value)); });
  });
  return result.get();
}

}  // namespace shell
