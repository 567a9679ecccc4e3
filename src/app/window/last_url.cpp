/*
 * Carries the main window's address from one run to the next through a small text file. Saving
 * passes the window's current address to store_last_url, and read_last_url brings it back; both
 * parse the address and accept only http and https, so the file's content is checked in each
 * direction. File and folder failures are printed rather than returned. Neither direction consults
 * should_restore_last_url, so that decision rests with the caller.
 */
#include "app/window/last_url.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/window/window_labels.h"
#include "shell/app.h"
#include "shell/paths.h"
#include "shell/url.h"
#include "shell/window.h"

namespace orbitdesk {

namespace {

namespace fs = std::filesystem;

void print_line(const std::string& message) { std::fprintf(stderr, "[Lumo] %s\n", message.c_str()); }

bool is_http_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// Closes its descriptor on every return path; a negative value means the open failed and there is
// nothing to close. Copying is deleted because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failed close can be reported.
  int release_and_close() {
    const int result = ::close(fd_);
    // Cleared even after a failed close, or the destructor would close the number again, perhaps
    // after another thread has been given it.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

enum class ReadOutcome { Text, Missing, Failed };
struct FileText {
  ReadOutcome outcome;
  std::string text;  // the text, or the error text when Failed
};

FileText read_whole_file(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {ReadOutcome::Missing, {}};
    return {ReadOutcome::Failed, std::strerror(errno)};
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return {ReadOutcome::Failed, std::strerror(errno)};
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  // Checked on the whole text, since a multi-byte character may be split between two reads of 4096
  // bytes.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return {ReadOutcome::Failed, "stream did not contain valid UTF-8"};
  return {ReadOutcome::Text, std::move(text)};
}

// Replaces the file through a temporary one beside it, so that a failed
// write never leaves a half-written address behind.
std::expected<void, std::string> write_file_replacing(const fs::path& path, std::string_view content) {
  // The temporary file shares the target's folder because rename cannot cross file systems.
  // mkostemp overwrites the six X's in place, so `temp` then holds the real name for the unlink
  // and the rename.
  std::string temp = (path.parent_path() / (path.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(std::strerror(errno));
  // Takes the error number by value, before unlink can change errno.
  auto fail = [&temp](int error) {
    ::unlink(temp.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  };
  std::size_t written = 0;
  // A write may accept only part of the data: if 12 of 30 bytes go out, the next round asks for
  // the remaining 18.
  while (written < content.size()) {
    const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // The file keeps mkostemp's user-only mode: only this program reads it.
  if (fd.release_and_close() != 0) return fail(errno);
  // Renaming only after a successful close keeps the old address in place when an error first
  // shows at close.
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace

bool should_restore_last_url(const WindowConfig& window) {
  return window.restore_last_url && window.url_type == "web" && !window.incognito;
}

std::optional<std::string> read_last_url(const shell::PathResolver& paths) {
  auto folder = paths.app_data_dir();
  if (!folder) {
    print_line(fmt::format("Could not locate the last URL: {}", folder.error()));
    return std::nullopt;
  }
  const FileText file = read_whole_file((fs::path(*folder) / last_url_file_name).string());
  switch (file.outcome) {
    case ReadOutcome::Missing:
      return std::nullopt;
    case ReadOutcome::Failed:
      print_line(fmt::format("Could not read the last URL: {}", file.text));
      return std::nullopt;
    case ReadOutcome::Text:
      break;
  }
  auto url = shell::Url::parse(file.text);
  // Text that does not parse, or another scheme such as file:, counts as no saved address.
  if (!url || !is_http_scheme(url->scheme())) return std::nullopt;
  return url->to_string();
}

void store_last_url(const shell::PathResolver& paths, std::string_view url) {
  auto folder = paths.app_data_dir();
  if (!folder) {
    print_line(fmt::format("Could not save the last URL: {}", folder.error()));
    return;
  }
  auto parsed = shell::Url::parse(url);
  // about:, data:, file: and local-content pages are not places to come back to.
  if (!parsed || !is_http_scheme(parsed->scheme())) return;

  // Created only once the address is accepted, so a refused one leaves no new folder behind.
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) {
    print_line(fmt::format("Could not save the last URL: {}", error.message()));
    return;
  }
  if (auto written = write_file_replacing(fs::path(*folder) / last_url_file_name, parsed->to_string()); !written)
    print_line(fmt::format("Could not save the last URL: {}", written.error()));
}

void save_last_url(shell::App& app) {
  auto window = app.get_window(main_window_label);
  if (!window) return;
  auto url = webview_current_url(*window);
  if (!url) return;
  store_last_url(app.path(), *url);
}

std::optional<std::string> webview_current_url(shell::Window& window) {
  auto url = window.url();
  if (!url) return std::nullopt;
  return std::move(*url);
}

// With popups labelled "lumo-popup-{n}", "lumo-popup-3" is left out while "lumo" and "lumo-2"
// pass.
bool window_state_label_filter(std::string_view label) { return !label.starts_with(popup_label_prefix); }

}  // namespace orbitdesk
