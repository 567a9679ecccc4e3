// Throughput of the download engine next to `curl -o` on loopback, and the
// engine's memory growth. A server of its own (sendfile from a file on
// tmpfs, so that the server is never the limit) serves one file; the engine
// and curl download it in turn, alternating which goes first, into the same
// tmpfs folder. curl's figure is its own transfer time (-w %{time_total}),
// without its process start. Then 50 downloads whose server answers after
// 0.4 s are started together and timed to the last one's end.
//
//   build/tests/download_bench [pairs] [size-MiB ...]   (default: 7 pairs, 256 and 1024 MiB)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "app/invoke/download_engine.h"
#include "shell/url.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double mib = 1024.0 * 1024.0;

// Loopback HTTP/1.1, one connection per request: "/file" is the file,
// "/slow" a short body after 0.4 s.
class FileServer {
 public:
  // The port is left at zero in the address, so the kernel picks a free one and getsockname reads
  // it back for url(). A failed socket call leaves listener_ at -1, which makes bind fail and ends
  // the program here too.
  explicit FileServer(fs::path file) : file_(std::move(file)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 128) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("listen");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    // Started last, once listener_ and port_ are set. A client may connect before the first
    // accept, because the listen backlog holds it.
    std::thread([this] { accept_loop(); }).detach();
  }

  std::string url(const char* path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

 private:
  void accept_loop() {
    while (true) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // A thread for each connection lets the 0.4 s waits of "/slow" overlap; answered in turn, 50
      // of them would take 20 s.
      std::thread([this, connection] { answer(connection); }).detach();
    }
  }

  void answer(int connection) {
    std::string request;
    char buffer[4096];
    // The request can arrive in several pieces, so reading goes on until the blank line that ends
    // the headers.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // The space after the path makes this match "/slow" exactly. Whatever else is asked for gets
    // the file.
    if (request.starts_with("GET /slow ")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      send_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nslow!");
    } else {
      int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      ::fstat(fd, &info);
      send_all(connection, fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Length: {}\r\nConnection: close\r\n\r\n", info.st_size));
      off_t offset = 0;
      while (offset < info.st_size) {
        // sendfile moves offset forward by what it sent, so after a partial send the next round
        // carries on from there.
        ssize_t sent = ::sendfile(connection, fd, &offset, static_cast<std::size_t>(info.st_size - offset));
        if (sent <= 0) break;
      }
      ::close(fd);
    }
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
  }

  static void send_all(int connection, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
      // MSG_NOSIGNAL turns a client that has gone away into an error return, where SIGPIPE would
      // end the whole benchmark.
      ssize_t sent = ::send(connection, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<std::size_t>(sent);
    }
  }

  fs::path file_;
  int listener_ = -1;
  int port_ = 0;
};

// Pass the field with its colon. For a line "VmRSS:    5120 kB", atol skips the blanks after the
// name, stops at the unit and gives 5120. The result is 0 when no line starts with the field.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  return 0;
}

// The largest resident size seen while it runs, sampled every millisecond:
// the kernel's own peak (VmHWM) is only brought up to date now and then.
class PeakRss {
 public:
  PeakRss() : peak_kib_(status_kib("VmRSS:")) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        long now = status_kib("VmRSS:");
        // A separate load and store are enough, since only the sampler thread writes the peak once
        // it is running.
        if (now > peak_kib_) peak_kib_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // Must be called exactly once before destruction: a thread that is still joinable ends the
  // program in its destructor, and a second join throws. The extra reading at the end covers
  // growth since the last sample.
  long stop() {
    stop_ = true;
    sampler_.join();
    return std::max(peak_kib_.load(), status_kib("VmRSS:"));
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_kib_;
  std::thread sampler_;
};

std::optional<std::string> no_cookies(const shell::Url&) { return std::nullopt; }

struct EngineRun {
  double seconds;
  double rss_growth_mib;
};

// Makes a blocking call out of the engine's callback interface. The callback refers to locals of
// this function, which stay alive because the wait below does not return before the callback has
// set finished.
EngineRun engine_download(const orbitdesk::DownloadHttpClient& client, const std::string& url, const fs::path& out) {
  auto address = shell::Url::parse(url);
  // Read before the sampler and the transfer start, so the growth includes what both of them add.
  const long before_kib = status_kib("VmRSS:");
  PeakRss peak;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  std::expected<std::string, orbitdesk::DownloadFailure> outcome;
  const auto start = Clock::now();
  orbitdesk::start_download_to_file(
      client, no_cookies, *address, std::nullopt, std::nullopt, out.string(),
      [&](std::expected<std::string, orbitdesk::DownloadFailure> result) {
        std::lock_guard lock(mutex);
        outcome = std::move(result);
        finished = true;
        // Notified with the mutex still held, so the waiter cannot return and destroy the
        // condition variable during this call.
        ended.notify_one();
      });
  std::unique_lock lock(mutex);
  // The predicate also covers a callback that ran before this wait began; its notification alone
  // would be lost.
  ended.wait(lock, [&] { return finished; });
  // Taken before the sampler is stopped, so that joining its thread is not counted as transfer
  // time.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peak_kib = peak.stop();
  if (!outcome) {
    std::fprintf(stderr, "engine download failed: %s\n", outcome.error().text.c_str());
    std::exit(1);
  }
  return {seconds, static_cast<double>(peak_kib - before_kib) / 1024.0};
}

double curl_download(const std::string& url, const fs::path& out) {
  // The doubled braces are fmt's escape and reach curl as %{time_total}. With -s and -o, that
  // figure is the only text expected on the pipe.
  std::string command = fmt::format("curl -s -o '{}' -w '%{{time_total}}' '{}'", out.string(), url);
  FILE* pipe = ::popen(command.c_str(), "r");
  char text[64] = {};
  // One byte is held back so that the zero-filled buffer stays terminated for atof.
  std::size_t got = pipe ? std::fread(text, 1, sizeof(text) - 1, pipe) : 0;
  if (!pipe || ::pclose(pipe) != 0 || got == 0) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(1);
  }
  return std::atof(text);
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. Seven
// values give the one at index 3; four give the mean of those at 1 and 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Writes whole 1 MiB blocks, so a size in between is rounded up: 1.5 MiB would become 2. The
// caller passes whole MiB, which the later size check relies on.
void write_source(const fs::path& path, std::size_t bytes) {
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream file(path, std::ios::binary);
  for (std::size_t written = 0; written < bytes; written += block.size())
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = argc > 1 ? std::atoi(argv[1]) : 7;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {256, 1024};
  // atoi gives 0 for text that is not a number. At least one pair is needed, as the medians and
  // extremes below cannot be taken of empty lists.
  if (pairs < 1) pairs = 1;

  // A writable array, because mkdtemp replaces the X characters in place; folder is built from the
  // result.
  char pattern[] = "/dev/shm/download-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("mkdtemp in /dev/shm");
    return 1;
  }
  const fs::path folder = pattern;
  auto client = orbitdesk::get_download_http_client();
  if (!client) {
    std::fprintf(stderr, "%s\n", client.error().c_str());
    return 1;
  }

  fmt::print("download engine vs curl -o, loopback, tmpfs ({}), {} pairs per size, alternating\n",
             folder.string(), pairs);
  for (int size_mib : sizes) {
    const fs::path source = folder / "source.bin";
    // Widened before the shift: 2048 MiB is 2^31 bytes, one more than a 32-bit int holds.
    write_source(source, static_cast<std::size_t>(size_mib) << 20);
    FileServer server(source);
    const std::string url = server.url("/file");
    const fs::path out = folder / "out.bin";
    // Warm-up: the client, the transfer thread, the page cache.
    const EngineRun first = engine_download(**client, url, out);
    fs::remove(out);
    curl_download(url, out);
    fs::remove(out);

    std::vector<double> engine_rates, curl_rates, ratios, growths;
    for (int pair = 0; pair < pairs; ++pair) {
      double engine_rate = 0, curl_rate = 0;
      for (int turn = 0; turn < 2; ++turn) {
        // Pair 0 runs the engine in turn 0 and curl in turn 1; pair 1 has curl first, and so on.
        const bool engine_turn = (turn == 0) == (pair % 2 == 0);
        if (engine_turn) {
          EngineRun run = engine_download(**client, url, out);
          engine_rate = size_mib / run.seconds;
          growths.push_back(run.rss_growth_mib);
        } else {
          curl_rate = size_mib / curl_download(url, out);
        }
        // The rates are computed from the nominal size, so a short file would pass for a fast
        // download.
        if (fs::file_size(out) != static_cast<std::uintmax_t>(size_mib) << 20) {
          std::fprintf(stderr, "wrong size\n");
          return 1;
        }
        fs::remove(out);
      }
      engine_rates.push_back(engine_rate);
      curl_rates.push_back(curl_rate);
      // Compared within the pair, whose two runs are neighbours in time, so slow drift in the
      // machine's speed largely cancels out.
      ratios.push_back(engine_rate / curl_rate);
    }
    fmt::print("{:5} MiB  engine {:7.0f} MiB/s  curl {:7.0f} MiB/s  ratio median {:.3f} (min {:.3f}, max {:.3f})"
               "  engine RSS growth max {:.1f} MiB (median {:.1f})\n",
               size_mib, median(engine_rates), median(curl_rates), median(ratios),
               *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
               *std::max_element(growths.begin(), growths.end()), median(growths));
    fmt::print("{:5} MiB  first engine download of the run (client and transfer thread start): RSS growth {:.1f} MiB\n",
               size_mib, first.rss_growth_mib);
    // Gives the tmpfs memory back before the next size is written.
    fs::remove(source);
  }
  fmt::print("goal: ratio >= 0.95; RSS growth < 8 MiB and about the same for every size\n");

  // Many at once: each answer comes 0.4 s after its request.
  {
    // This file is never created: only "/slow" is requested here, and that branch of the server
    // does not open it.
    const fs::path empty = folder / "unused.bin";
    FileServer server(empty);
    constexpr int count = 50;
    std::mutex mutex;
    std::condition_variable ended;
    int done = 0, failed = 0;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      orbitdesk::start_download_to_file(
          **client, no_cookies, *shell::Url::parse(server.url("/slow")), std::nullopt, std::nullopt,
          (folder / "slow.bin").string(),
          [&](std::expected<std::string, orbitdesk::DownloadFailure> result) {
            std::lock_guard lock(mutex);
            // A failure counts as done as well, otherwise the wait for all 50 would never end.
            if (!result) ++failed;
            ++done;
            ended.notify_one();
          });
    }
    std::unique_lock lock(mutex);
    ended.wait(lock, [&] { return done == count; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fmt::print("{} downloads of 0.4 s started together: all ended after {:.2f} s ({} failed); goal: well under 2 s\n",
               count, seconds, failed);
  }
  fs::remove_all(folder);
  return 0;
}
