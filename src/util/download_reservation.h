#pragma once
// Final names that downloads of this process have claimed but not yet
// written. A download picks its name when it starts and writes the file only
// later, so two downloads of one name running at once would otherwise pick
// the same free name; a claimed name counts as taken until its holder lets
// it go.
#include <expected>
#include <string>
#include <string_view>

namespace orbitdesk {

// One claimed path, released when the holder is destroyed (or release() is
// called). Movable, not copyable; a default-constructed or moved-from holder
// claims nothing.
class DownloadReservation {
 public:
  DownloadReservation() = default;
  DownloadReservation(DownloadReservation&& other) noexcept;
  DownloadReservation& operator=(DownloadReservation&& other) noexcept;
  DownloadReservation(const DownloadReservation&) = delete;
  DownloadReservation& operator=(const DownloadReservation&) = delete;
  ~DownloadReservation();

  // The claimed path; empty when nothing is held.
  const std::string& path() const { return path_; }
  bool holds() const { return !path_.empty(); }
  // Lets the name go now; afterwards nothing is held.
  void release();

 private:
  friend std::expected<DownloadReservation, std::string> reserve_download_path(std::string_view wanted);
  explicit DownloadReservation(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

// Claims the first path in the numbering sequence of unique_download_path
// (report.pdf, report-1.pdf, ...) starting at `wanted` at which no entry
// exists (a dangling symbolic link is an entry) and that no other holder in
// this process claims. Fails with "no free download filename" when the
// numbers run out. Looks at the file system: not for the GUI thread when the
// folder may be slow.
std::expected<DownloadReservation, std::string> reserve_download_path(std::string_view wanted);

// Whether some holder in this process claims exactly `path`.
bool is_download_path_reserved(std::string_view path);

}  // namespace orbitdesk
