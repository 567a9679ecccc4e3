#include "util/download_reservation.h"

#include <mutex>
#include <set>
#include <utility>

#include <sys/stat.h>

#include "util/download_file_name.h"

namespace orbitdesk {

namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string, std::less<>> claimed;
};

// Never destroyed: a holder released while static objects are torn down
// (a download thread at exit) still finds it.
Registry& registry() {
  static Registry* const instance = new Registry();
  return *instance;
}

bool entry_exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

DownloadReservation::DownloadReservation(DownloadReservation&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

DownloadReservation& DownloadReservation::operator=(DownloadReservation&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

DownloadReservation::~DownloadReservation() { release(); }

void DownloadReservation::release() {
  if (path_.empty()) return;
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  shared.claimed.erase(path_);
  path_.clear();
}

std::expected<DownloadReservation, std::string> reserve_download_path(std::string_view wanted) {
  Registry& shared = registry();
  std::string candidate(wanted);
  // Held across the scan, so the check and the claim are one step for every
  // download of this process.
  std::lock_guard lock(shared.mutex);
  while (shared.claimed.contains(candidate) || entry_exists(candidate)) {
    auto next = numbered_download_path(candidate);
    if (!next) return std::unexpected(std::string(no_free_download_name));
    candidate = std::move(*next);
  }
  shared.claimed.insert(candidate);
  return DownloadReservation(std::move(candidate));
}

bool is_download_path_reserved(std::string_view path) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  return shared.claimed.contains(path);
}

}  // namespace orbitdesk
