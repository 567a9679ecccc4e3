#pragma once
// File names of downloads: a safe name from what the page or the server
// suggests, and the first free variant of a path, so that a download never
// overwrites a file.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orbitdesk {

// The last non-blank piece of `suggested` between "/" and "\" separators,
// trimmed; "download" when there is none or it is "." or "..". A name longer
// than a file system holds (255 bytes, less room for a writer's temporary
// suffix: 244) loses the end of its stem, at a character boundary, and keeps
// its extension. A NUL byte becomes "_". Nothing else is changed (no
// decoding).
std::string download_file_name(std::string_view suggested);

// `path` when nothing exists there; otherwise the first name in the sequence
// report.pdf, report-1.pdf, report-2.pdf ... that is free. A name already
// ending in -N continues at N+1; a name at the length limit gives up the end
// of its stem to make room for the number. At the largest number the given
// path comes back unchanged.
std::string unique_download_path(std::string_view path);

// The name after `path` in that sequence (report.pdf -> report-1.pdf,
// report-7.pdf -> report-8.pdf), in the same folder; none at the largest
// number.
std::optional<std::string> numbered_download_path(std::string_view path);

// The error of every writer that runs out of numbered names for one download.
inline constexpr const char* no_free_download_name = "no free download filename";

// At most `bytes` bytes from the start of `text`, ending at a character
// boundary. Text that is not UTF-8 is cut where it must be.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

// A file descriptor that is closed with its holder.
class DownloadFile {
 public:
  explicit DownloadFile(int fd) : fd_(fd) {}
  DownloadFile(DownloadFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;
  ~DownloadFile();

  int fd() const { return fd_; }
  // Writes all of `data`; the system's error text on failure.
  std::expected<void, std::string> write_all(std::string_view data);
  // Closes the file and reports what the system says about the data written.
  std::expected<void, std::string> finish();

 private:
  int fd_;
};

struct CreatedDownloadFile {
  DownloadFile file;
  std::string path;
};

// Creates a new empty file at the first free variant of `wanted` (exclusive
// creation, so two downloads of one name get two files), trying at most 100
// names. Errors are the system's text, "no free download filename" when the
// attempts run out. Blocks on the file system: call it off the GUI thread and
// off the async workers.
std::expected<CreatedDownloadFile, std::string> create_unique_download_file(std::string_view wanted);

}  // namespace orbitdesk
