#pragma once
// The last download that finished with a known file, for "show in folder".
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace orbitdesk {

// Managed application state, shared by every download and the reveal command.
// Holds the latest path only; nothing clears it.
class DownloadState {
 public:
  void record(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    last_path_ = std::move(path);
  }
  // A copy, so the lock is never held while the caller uses the path.
  std::optional<std::filesystem::path> last_path() const {
    std::lock_guard lock(mutex_);
    return last_path_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> last_path_;
};

}  // namespace orbitdesk
