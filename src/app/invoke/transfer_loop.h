#pragma once
// The one thread that runs every HTTP transfer of the downloads, on libcurl's
// multi interface: any number of transfers progress side by side, a stalled
// server holds up only its own, and no thread is tied to a transfer.
#include <functional>

#include <curl/curl.h>

namespace orbitdesk {

class TransferLoop {
 public:
  // Runs on the loop thread once the transfer has ended and its handle is
  // out of the loop, with the transfer's result.
  using Done = std::function<void(CURLcode result)>;

  // The process's loop, its thread started on first use. Never destroyed:
  // exiting never waits for a transfer.
  static TransferLoop& get();

  // Hands over a configured handle. Everything the handle points at must
  // live until `done` has run. After a stop, `done` runs at once on the
  // calling thread with CURLE_ABORTED_BY_CALLBACK (CURLE_FAILED_INIT when
  // the loop could not be made).
  void add(CURL* easy, Done done);

  // Ends every transfer (each `done` gets CURLE_ABORTED_BY_CALLBACK on the
  // loop thread) and refuses new ones. Returns without waiting. Starts
  // nothing when no transfer ever ran.
  static void stop_if_started();
  bool stopped() const;

  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

 private:
  TransferLoop();
  struct State;
  State* state_;
};

}  // namespace orbitdesk
