#include "util/download_file_name.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib.h>

#include "shell/gobject_holder.h"

namespace orbitdesk {

namespace {

bool is_unicode_space(gunichar c) { return g_unichar_isspace(c) != 0 || c == 0x85 || c == 0x200E || c == 0x200F; }

// Unicode white space removed from both ends; invalid UTF-8 is never white space.
std::string_view trim_unicode_space(std::string_view text) {
  auto leading = [](std::string_view rest) -> std::size_t {
    gunichar c = g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_unicode_space(c)) return 0;
    return static_cast<std::size_t>(g_utf8_next_char(rest.data()) - rest.data());
  };
  while (!text.empty()) {
    std::size_t width = leading(text);
    if (width == 0) break;
    text.remove_prefix(width);
  }
  while (!text.empty()) {
    // Step back to the start of the last character (at most four bytes).
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string_view last = text.substr(start);
    if (leading(last) != last.size()) break;
    text.remove_suffix(last.size());
  }
  return text;
}

std::string lossy_utf8(std::string_view text) {
  shell::GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// "7" or "+7", digits only, within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string system_error_text(int error) { return std::error_code(error, std::system_category()).message(); }

// The longest name a download gets, in bytes. A Linux file system holds
// NAME_MAX (255) and refuses more with ENAMETOOLONG; but the web engine keeps
// its file under the final name followed by ".wkdownload" until the transfer
// is done, so a final name leaves room for those 11 bytes.
constexpr std::size_t max_name_bytes = NAME_MAX - 11;

// A file name split at its last dot: report.tar.gz is report.tar and gz; a
// name whose only dot is its first character (.profile) is all stem.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

NameParts split_file_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// stem + suffix + extension (with its dot), the stem cut short so that the
// whole fits in a file name. An extension so long that not even one character
// of the stem would fit is cut from its end instead.
std::string fitted_name(std::string_view stem, std::string_view suffix, std::string_view extension) {
  const std::size_t kept = suffix.size() + extension.size();
  if (stem.size() + kept <= max_name_bytes) return std::string(stem).append(suffix).append(extension);
  const std::size_t first_character =
      stem.empty() ? 0 : std::min<std::size_t>(stem.size(), g_utf8_skip[static_cast<unsigned char>(stem[0])]);
  if (first_character + kept <= max_name_bytes)
    return std::string(utf8_prefix(stem, max_name_bytes - kept)).append(suffix).append(extension);
  return std::string(stem.substr(0, first_character))
      .append(suffix)
      .append(utf8_prefix(extension, max_name_bytes - first_character - suffix.size()));
}

// `name` itself when a file system can hold it, else shortened, keeping its
// extension.
std::string fit_file_name(std::string_view name) {
  const NameParts parts = split_file_name(name);
  return fitted_name(parts.stem, "", parts.extension ? std::string(".").append(*parts.extension) : std::string());
}

}  // namespace

std::string download_file_name(std::string_view text) {
  // A NUL ends a name where the file is created, so the rest of what was
  // suggested would be lost; it is kept as a plain character instead.
  std::string without_nul(text);
  std::ranges::replace(without_nul, '\0', '_');
  std::string_view suggested = without_nul;
  // Walk the pieces between separators from the last one back.
  std::size_t end = suggested.size();
  while (true) {
    std::size_t separator = end == 0 ? std::string_view::npos : suggested.find_last_of("/\\", end - 1);
    std::size_t begin = separator == std::string_view::npos ? 0 : separator + 1;
    std::string_view piece = trim_unicode_space(suggested.substr(begin, end - begin));
    if (!piece.empty()) return piece == "." || piece == ".." ? "download" : fit_file_name(piece);
    if (separator == std::string_view::npos) return "download";
    end = separator;
  }
}

namespace {

// The next name in the sequence report.pdf, report-1.pdf, report-2.pdf ...;
// none once the counter is at its largest value.
std::optional<std::filesystem::path> next_download_path(const std::filesystem::path& candidate) {
  const std::string name = candidate.filename().string();
  const NameParts parts = split_file_name(name);
  const std::string stem = lossy_utf8(parts.stem);

  std::string base = stem;
  std::uint32_t next_number = 1;
  std::size_t dash = stem.rfind('-');
  std::optional<std::uint32_t> number =
      dash == std::string::npos ? std::nullopt : parse_u32(std::string_view(stem).substr(dash + 1));
  if (number) {
    if (*number == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    base = stem.substr(0, dash);
    next_number = *number + 1;
  }
  std::string extension = parts.extension ? fmt::format(".{}", lossy_utf8(*parts.extension)) : std::string();
  // The number must fit too: a name at the limit gives up some of its base
  // for it, never the number itself.
  return candidate.parent_path() / fitted_name(base, fmt::format("-{}", next_number), extension);
}

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  while (end > 0 && bytes - end < 3 && continues(end)) --end;
  return continues(end) ? text.substr(0, bytes) : text.substr(0, end);
}

std::optional<std::string> numbered_download_path(std::string_view path) {
  auto next = next_download_path(std::filesystem::path{std::string(path)});
  if (!next) return std::nullopt;
  return next->string();
}

std::string unique_download_path(std::string_view path) {
  std::filesystem::path candidate{std::string(path)};
  while (exists(candidate.string())) {
    auto next = next_download_path(candidate);
    if (!next) return std::string(path);
    candidate = std::move(*next);
  }
  return candidate.string();
}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> DownloadFile::write_all(std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> DownloadFile::finish() {
  int fd = fd_;
  fd_ = -1;
  // A delayed write error (a full disk on a network file system) shows here.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_error_text(errno));
  return {};
}

std::expected<CreatedDownloadFile, std::string> create_unique_download_file(std::string_view wanted) {
  constexpr int max_attempts = 100;
  std::string candidate = unique_download_path(wanted);
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    // O_EXCL refuses any entry at the path, a dangling symbolic link included.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return CreatedDownloadFile{DownloadFile(fd), candidate};
    int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST) return std::unexpected(system_error_text(error));
    // Something the free-name check lets pass (a dangling link) still holds
    // this name: move on to the next one rather than retrying the same.
    if (auto next = next_download_path(candidate)) candidate = unique_download_path(next->string());
  }
  return std::unexpected(std::string(no_free_download_name));
}

}  // namespace orbitdesk
