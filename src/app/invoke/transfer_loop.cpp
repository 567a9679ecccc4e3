/*
 * Runs curl transfers on one detached thread that alone touches the running map. add() queues a
 * handle under the mutex and wakes the thread; run() takes the whole queue in one swap, hands it
 * to the multi handle, drives the transfers and reports each ended one through finish(). A stop
 * sets a flag under the same mutex, after which the loop ends what is still running and returns.
 */
#include "app/invoke/transfer_loop.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace orbitdesk {

struct TransferLoop::State {
  CURLM* multi = nullptr;
  mutable std::mutex mutex;
  std::vector<std::pair<CURL*, Done>> incoming;  // guarded by mutex
  bool stopping = false;                          // guarded by mutex
  std::map<CURL*, Done> running;                  // loop thread only

  void run();
  void finish(CURL* easy, CURLcode result);
};

TransferLoop::TransferLoop() : state_(new State()) {
  // The library is set up by the download client, built before any transfer.
  state_->multi = curl_multi_init();
  // Without it every transfer fails at add().
  if (state_->multi) std::thread([state = state_] { state->run(); }).detach();
}

namespace {

// Lets stop_if_started() see whether a loop exists without creating one, as get() would.
std::atomic<TransferLoop*> started{nullptr};

}  // namespace

TransferLoop& TransferLoop::get() {
  static TransferLoop* const instance = [] {
    auto* loop = new TransferLoop();  // never destroyed
    started.store(loop);
    return loop;
  }();
  return *instance;
}

void TransferLoop::add(CURL* easy, Done done) {
  if (!state_->multi) return done(CURLE_FAILED_INIT);
  {
    // The check and the queueing share one lock, so a handle is either queued before the stop, and
    // then ended by the loop, or refused below.
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping) {
      state_->incoming.emplace_back(easy, std::move(done));
      curl_multi_wakeup(state_->multi);
      return;
    }
  }
  // Runs outside the lock, so a callback that calls add() or stopped() does not block on the
  // mutex.
  done(CURLE_ABORTED_BY_CALLBACK);
}

void TransferLoop::stop_if_started() {
  TransferLoop* loop = started.load();
  if (!loop) return;
  std::lock_guard lock(loop->state_->mutex);
  loop->state_->stopping = true;
  if (loop->state_->multi) curl_multi_wakeup(loop->state_->multi);
}

bool TransferLoop::stopped() const {
  std::lock_guard lock(state_->mutex);
  return state_->stopping;
}

void TransferLoop::State::finish(CURL* easy, CURLcode result) {
  auto entry = running.find(easy);
  if (entry == running.end()) return;
  Done done = std::move(entry->second);
  // The entry and the handle go before the callback runs, so the callback may clean up the handle.
  running.erase(entry);
  curl_multi_remove_handle(multi, easy);
  done(result);
}

void TransferLoop::State::run() {
  while (true) {
    std::vector<std::pair<CURL*, Done>> added;
    bool stop_now = false;
    {
      std::lock_guard lock(mutex);
      added.swap(incoming);
      stop_now = stopping;
    }
    for (auto& [easy, done] : added) {
      if (CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK) {
        done(CURLE_OUT_OF_MEMORY);
        continue;
      }
      running.emplace(easy, std::move(done));
    }
    // Handles taken in the same pass as the stop were added above, so they get their callback here
    // too.
    if (stop_now) {
      while (!running.empty()) finish(running.begin()->first, CURLE_ABORTED_BY_CALLBACK);
      return;
    }

    int active = 0;
    curl_multi_perform(multi, &active);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      // Handle and result are passed by value, since the message does not survive the handle's
      // removal in finish().
      if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
    }
    // Sleeps until a socket is ready, a timer of the library is due or
    // add() or a stop wakes it.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace orbitdesk
