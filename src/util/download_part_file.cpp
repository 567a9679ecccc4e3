#include "util/download_part_file.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <fmt/format.h>

namespace orbitdesk {

namespace {

constexpr int max_part_attempts = 100;
constexpr int max_commit_attempts = 100;

// The temporaries being written, and whether the program is stopping them.
// Removal at exit and the move to a final name take the same lock, so a
// download that completes while the program quits either is moved before
// the exit's sweep or never.
struct PartRegistry {
  std::mutex mutex;
  std::set<std::string> live;
  bool stopped = false;
};

// Never destroyed: download threads may still finish while static objects
// are torn down.
PartRegistry& parts() {
  static PartRegistry* const instance = new PartRegistry();
  return *instance;
}

std::string system_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

std::string_view folder_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Moves `from` to `to` unless an entry is at `to`. EEXIST when one is.
int move_without_replacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS) return error;
  // A file system without the no-replace move: a hard link fails just as
  // surely on an existing entry.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::string download_part_path(std::string_view final_path, int attempt) {
  const std::string suffix = attempt == 0 ? ".part" : fmt::format(".{}.part", attempt);
  const std::size_t room = NAME_MAX - 1 - suffix.size();
  std::string part(folder_of(final_path));
  part += '.';
  part += utf8_prefix(name_of(final_path), room);
  part += suffix;
  return part;
}

std::expected<DownloadPartFile, std::string> DownloadPartFile::create(DownloadReservation final_name) {
  PartRegistry& registry = parts();
  for (int attempt = 0; attempt < max_part_attempts;) {
    std::string candidate = download_part_path(final_name.path(), attempt);
    std::lock_guard lock(registry.mutex);
    if (registry.stopped) return std::unexpected(std::string("downloads are stopped"));
    // O_EXCL: a leftover, or a link planted under the name, is never opened.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      registry.live.insert(candidate);
      return DownloadPartFile(DownloadFile(fd), std::move(candidate), std::move(final_name));
    }
    int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST) return std::unexpected(system_error_text(error));
    ++attempt;
  }
  return std::unexpected(std::string("no free temporary download filename"));
}

DownloadPartFile::DownloadPartFile(DownloadPartFile&& other) noexcept
    : file_(std::move(other.file_)),
      temp_path_(std::exchange(other.temp_path_, std::string())),
      final_name_(std::move(other.final_name_)) {}

DownloadPartFile& DownloadPartFile::operator=(DownloadPartFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    temp_path_ = std::exchange(other.temp_path_, std::string());
    final_name_ = std::move(other.final_name_);
  }
  return *this;
}

DownloadPartFile::~DownloadPartFile() { discard(); }

void DownloadPartFile::discard() {
  if (temp_path_.empty()) return;
  file_ = DownloadFile(-1);
  PartRegistry& registry = parts();
  std::lock_guard lock(registry.mutex);
  // After the exit's sweep the temporary is gone already.
  if (registry.live.erase(temp_path_) != 0 && ::unlink(temp_path_.c_str()) != 0 && errno != ENOENT) {
    std::string error = system_error_text(errno);
    std::fprintf(stderr, "[Lumo] Failed to remove partial download %s: %s\n", temp_path_.c_str(), error.c_str());
  }
  temp_path_.clear();
  final_name_.release();
}

std::expected<std::string, std::string> DownloadPartFile::commit() {
  if (temp_path_.empty()) return std::unexpected(std::string("the download file is already closed"));
  if (auto closed = file_.finish(); !closed) {
    discard();
    return std::unexpected(closed.error());
  }
  PartRegistry& registry = parts();
  std::unique_lock lock(registry.mutex);
  if (registry.stopped) {
    lock.unlock();
    discard();
    return std::unexpected(std::string("downloads are stopped"));
  }
  for (int attempt = 0; attempt < max_commit_attempts; ++attempt) {
    int error = move_without_replacing(temp_path_, final_name_.path());
    if (error == 0) {
      registry.live.erase(temp_path_);
      temp_path_.clear();
      std::string saved = final_name_.path();
      final_name_.release();  // the file itself now holds the name
      return saved;
    }
    if (error == EINTR) continue;
    if (error != EEXIST) {
      lock.unlock();
      discard();
      return std::unexpected(system_error_text(error));
    }
    // Something outside this process took the name meanwhile: the next free one.
    auto next = numbered_download_path(final_name_.path());
    auto claimed = next ? reserve_download_path(*next)
                        : std::expected<DownloadReservation, std::string>(
                              std::unexpect, std::string(no_free_download_name));
    if (!claimed) {
      lock.unlock();
      discard();
      return std::unexpected(claimed.error());
    }
    final_name_ = std::move(*claimed);
  }
  lock.unlock();
  discard();
  return std::unexpected(std::string(no_free_download_name));
}

void discard_all_download_parts() {
  PartRegistry& registry = parts();
  std::lock_guard lock(registry.mutex);
  registry.stopped = true;
  for (const std::string& path : registry.live) ::unlink(path.c_str());
  registry.live.clear();
}

}  // namespace orbitdesk
