#pragma once
// A download's body on its way to the disk. It is written under a hidden
// temporary name in the folder of its final name and moved to the final name
// only once complete, so a file under a final name is never a broken one;
// a failed, abandoned or stopped download leaves nothing behind.
#include <expected>
#include <string>
#include <string_view>

#include "util/download_file_name.h"
#include "util/download_reservation.h"

namespace orbitdesk {

class DownloadPartFile {
 public:
  // Creates the temporary ".<name>.part" beside the reserved final name with
  // exclusive creation; a file already there (left by a process that was
  // killed) is never taken, the next of ".<name>.1.part", ".<name>.2.part" ...
  // is. Errors are the system's text. Fails once downloads are stopped.
  static std::expected<DownloadPartFile, std::string> create(DownloadReservation final_name);

  DownloadPartFile(DownloadPartFile&& other) noexcept;
  DownloadPartFile& operator=(DownloadPartFile&& other) noexcept;
  DownloadPartFile(const DownloadPartFile&) = delete;
  DownloadPartFile& operator=(const DownloadPartFile&) = delete;
  // Discards the temporary unless it was committed.
  ~DownloadPartFile();

  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_name_.path(); }

  // Writes all of `data`; the system's error text on failure.
  std::expected<void, std::string> write_all(std::string_view data) { return file_.write_all(data); }

  // Closes the file and moves it to the reserved name, never replacing an
  // entry: when one appeared there meanwhile, the next free name of the
  // numbering rule is taken. Returns the final path. On failure the
  // temporary is removed and the error is the system's text.
  std::expected<std::string, std::string> commit();

  // Closes and removes the temporary now.
  void discard();

 private:
  DownloadPartFile(DownloadFile file, std::string temp_path, DownloadReservation final_name)
      : file_(std::move(file)), temp_path_(std::move(temp_path)), final_name_(std::move(final_name)) {}

  DownloadFile file_;
  std::string temp_path_;  // empty once committed or discarded
  DownloadReservation final_name_;
};

// For the exit of the program: removes the temporary of every download still
// being written and makes every later create() and commit() fail, so nothing
// half written is left and nothing appears under a final name afterwards.
// Returns without waiting for the transfers themselves.
void discard_all_download_parts();

// The temporary name for `final_path` with attempt number `attempt` (0 for
// the first): ".<name>.part", then ".<name>.<attempt>.part", the name cut at
// a character boundary where the result would exceed the folder's name limit.
std::string download_part_path(std::string_view final_path, int attempt);

}  // namespace orbitdesk
