#include "app/invoke/download_engine.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <utility>

#include <curl/curl.h>
#include <fmt/format.h>

#include "app/invoke/page_http.h"
#include "app/invoke/transfer_loop.h"
#include "shell/runtime.h"
#include "shell/window.h"
#include "util/download_part_file.h"
#include "util/download_reservation.h"

namespace orbitdesk {

class DownloadHttpClient {
 public:
  static std::expected<std::shared_ptr<DownloadHttpClient>, std::string> build();
  ~DownloadHttpClient() { curl_share_cleanup(share_); }
  CURLSH* share() const { return share_; }

 private:
  explicit DownloadHttpClient(CURLSH* share) : share_(share) {}
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<DownloadHttpClient*>(self)->locks_[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<DownloadHttpClient*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

namespace {

std::string build_error(const char* text) { return fmt::format("Failed to build download HTTP client: {}", text); }

}  // namespace

std::expected<std::shared_ptr<DownloadHttpClient>, std::string> DownloadHttpClient::build() {
  if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return std::unexpected(build_error(curl_easy_strerror(code)));
  CURLSH* share = curl_share_init();
  if (!share) return std::unexpected(build_error("cannot create the connection cache"));
  std::shared_ptr<DownloadHttpClient> client(new DownloadHttpClient(share));
  // Connections, name lookups and TLS sessions are shared by all downloads;
  // no cookie store: the web view's cookies are sent per request.
  for (curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (CURLSHcode code = curl_share_setopt(share, CURLSHOPT_SHARE, data); code != CURLSHE_OK)
      return std::unexpected(build_error(curl_share_strerror(code)));
  }
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &DownloadHttpClient::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &DownloadHttpClient::unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, client.get());
  return client;
}

std::expected<std::shared_ptr<DownloadHttpClient>, std::string> get_download_http_client() {
  static std::once_flag once;
  static std::expected<std::shared_ptr<DownloadHttpClient>, std::string>* outcome = nullptr;
  // Kept until the process ends, so a download still running at exit never
  // sees it torn down.
  std::call_once(once, [] { outcome = new std::expected<std::shared_ptr<DownloadHttpClient>, std::string>(DownloadHttpClient::build()); });
  return *outcome;
}

std::optional<std::string> same_origin_page_url(const std::optional<std::string>& page_url,
                                                const std::optional<std::string>& current_url) {
  if (!page_url || !current_url) return std::nullopt;
  auto page = shell::Url::parse(*page_url);
  auto current = shell::Url::parse(*current_url);
  if (!page || !current) return std::nullopt;
  if (current->scheme() != "http" && current->scheme() != "https") return std::nullopt;
  if (!current->same_origin(*page)) return std::nullopt;
  return page->to_string();
}

namespace {

bool is_http(const shell::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

std::optional<std::string> referrer_for(const std::optional<std::string>& base, const shell::Url& target) {
  if (!base) return std::nullopt;
  auto referrer = shell::Url::parse(*base);
  if (!referrer || !is_http(*referrer) || !is_http(target)) return std::nullopt;
  referrer->clear_credentials();
  referrer->set_fragment(std::nullopt);
  std::string value;
  if (referrer->same_origin(target)) {
    value = referrer->to_string();
  } else if (referrer->scheme() == "https" && target.scheme() == "http") {
    return std::nullopt;  // never leak an https page to plain http
  } else {
    value = referrer->origin() + "/";
  }
  if (!is_valid_header_value(value)) return std::nullopt;
  return value;
}

DownloadRequestHeaders download_request_headers(const std::optional<std::string>& cookie,
                                                const std::optional<std::string>& user_agent,
                                                const std::optional<std::string>& referrer_base,
                                                const shell::Url& target) {
  DownloadRequestHeaders headers;
  headers.cookie = cookie;
  if (user_agent && is_valid_header_value(*user_agent)) headers.user_agent = user_agent;
  headers.referer = referrer_for(referrer_base, target);
  return headers;
}

namespace {

constexpr int max_redirects = 10;

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (!((c >= 0x20 && c < 0x7f) || c == '\t')) return false;
  return true;
}

std::string_view trim_header_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool header_name_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

// One request of the chain, as the client's callbacks see it.
struct Exchange {
  enum class Stop { None, Redirect, Status };

  DownloadReservation* final_name = nullptr;
  long status = 0;
  std::optional<std::string> location;
  bool headers_done = false;
  Stop stop = Stop::None;
  std::optional<DownloadPartFile> file;
  std::optional<DownloadFailure> failure;

  // Called at the end of each header block. Returns false to stop the
  // transfer before any body is read.
  bool on_headers_end() {
    if (status >= 100 && status < 200) {  // an interim response; the real one follows
      status = 0;
      location.reset();
      return true;
    }
    headers_done = true;
    if (is_redirect_status(status) && location) {
      stop = Stop::Redirect;
      return false;
    }
    if (status < 200 || status > 299) {
      stop = Stop::Status;
      return false;
    }
    // Only a successful final response gets a file.
    auto created = DownloadPartFile::create(std::move(*final_name));
    if (!created) {
      failure = DownloadFailure{DownloadFailureKind::Storage, fmt::format("Failed to create file: {}", created.error())};
      return false;
    }
    file = std::move(*created);
    return true;
  }

  static std::size_t header_line(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto& self = *static_cast<Exchange*>(self_pointer);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      std::size_t space = line.find(' ');
      long code = 0;
      if (space != std::string_view::npos && line.size() >= space + 4) {
        for (std::size_t i = space + 1; i < space + 4 && line[i] >= '0' && line[i] <= '9'; ++i)
          code = code * 10 + (line[i] - '0');
      }
      self.status = code;
      self.location.reset();
    } else if (line == "\r\n" || line == "\n") {
      if (!self.on_headers_end()) return 0;
    } else if (header_name_is(line, "location") && !self.location) {
      self.location = std::string(trim_header_space(line.substr(std::string_view("location:").size())));
    }
    return length;
  }

  static std::size_t body_chunk(char* data, std::size_t size, std::size_t count, void* self_pointer) {
    auto& self = *static_cast<Exchange*>(self_pointer);
    const std::size_t length = size * count;
    if (!self.file) return 0;
    // Written completely before the client reads the next chunk.
    if (auto written = self.file->write_all(std::string_view(data, length)); !written) {
      self.failure = DownloadFailure{DownloadFailureKind::Storage, fmt::format("Failed to write chunk: {}", written.error())};
      return 0;
    }
    return length;
  }
};

DownloadFailure request_failure(std::string text) { return {DownloadFailureKind::Request, std::move(text)}; }

// Bytes handed to the body callback at once, and so written at once: large
// enough that a fast transfer costs few reads and writes, small enough that
// many transfers side by side stay cheap.
constexpr long receive_buffer_bytes = 1024 * 1024;

// One download: the chain of requests up to the final response, and the file.
struct DownloadJob {
  const DownloadHttpClient* client = nullptr;  // lives until the process ends
  DownloadCookies cookies;
  shell::Url address;
  std::optional<std::string> user_agent;
  std::optional<std::string> referrer_base;
  DownloadReservation final_name;
  int redirects = 0;
  DownloadDone done;
};

// One request of the chain and what its handle points at.
struct Transfer {
  CurlEasyHolder easy;
  CurlHeaderList header_list;
  std::string url;
  CurlErrorBuffer error_text{};
  Exchange exchange;
};

void start_request(std::shared_ptr<DownloadJob> job);

void end_job(DownloadJob& job, std::expected<std::string, DownloadFailure> outcome) {
  job.final_name.release();
  DownloadDone done = std::move(job.done);
  done(std::move(outcome));
}

// On the transfer thread, when a request of the chain has ended.
void on_request_done(const std::shared_ptr<DownloadJob>& job, Transfer& transfer, CURLcode result) {
  Exchange& exchange = transfer.exchange;
  const std::string client_error = curl_failure_text(transfer.error_text, result);
  auto fail = [&](DownloadFailureKind kind, std::string text) {
    exchange.file.reset();  // closed and removed
    end_job(*job, std::unexpected(DownloadFailure{kind, std::move(text)}));
  };
  auto fail_request = [&](std::string text) { fail(DownloadFailureKind::Request, std::move(text)); };

  if (result == CURLE_ABORTED_BY_CALLBACK && TransferLoop::get().stopped())
    return fail(DownloadFailureKind::Body, "Download stopped: the application is quitting");

  switch (exchange.stop) {
    case Exchange::Stop::Redirect: {
      if (job->redirects == max_redirects) return fail_request("Download exceeded 10 redirects");
      if (!is_visible_ascii(*exchange.location))
        return fail_request("Invalid download redirect: failed to convert header to a str");
      auto next = job->address.join(*exchange.location);
      if (!next) return fail_request(fmt::format("Invalid download redirect: {}", next.error()));
      job->address = std::move(*next);
      ++job->redirects;
      // The next hop asks the web view for its cookies, which waits for the
      // GUI thread: never on the transfer thread.
      shell::runtime().spawn_blocking([job] { start_request(job); });
      return;
    }
    case Exchange::Stop::Status:
      return fail_request(fmt::format("Download failed with HTTP status {}", http_status_text(exchange.status)));
    case Exchange::Stop::None:
      break;
  }

  if (exchange.failure) {
    DownloadFailure failure = std::move(*exchange.failure);
    return fail(failure.kind, std::move(failure.text));
  }
  if (result != CURLE_OK && exchange.file)
    return fail(DownloadFailureKind::Body, fmt::format("Failed to get chunk: {}", client_error));
  if (result != CURLE_OK) return fail_request(client_error);
  if (!exchange.file) return fail_request("the server sent no response");

  auto saved = exchange.file->commit();
  exchange.file.reset();
  if (!saved)
    return fail(DownloadFailureKind::Storage, fmt::format("Failed to finish writing file: {}", saved.error()));
  end_job(*job, std::move(*saved));
}

// Builds the request for the job's current address and hands it to the
// transfer thread. Blocks while the web view is asked for cookies.
void start_request(std::shared_ptr<DownloadJob> job) {
  if (!is_http(job->address))
    return end_job(*job, std::unexpected(request_failure("Downloads require an HTTP(S) URL")));

  // Cookies are looked up for every address of the chain.
  DownloadRequestHeaders headers = download_request_headers(job->cookies(job->address),
                                                            job->user_agent, job->referrer_base, job->address);
  // What this request sends as Referer is the base of the next one.
  job->referrer_base = headers.referer;

  auto transfer = std::make_shared<Transfer>();
  transfer->easy.reset(curl_easy_init());
  if (!transfer->easy) return end_job(*job, std::unexpected(request_failure("cannot create an HTTP request")));
  append_header(transfer->header_list, "Cookie", headers.cookie);
  append_header(transfer->header_list, "User-Agent", headers.user_agent);
  append_header(transfer->header_list, "Referer", headers.referer);
  transfer->exchange.final_name = &job->final_name;
  transfer->url = job->address.to_string();

  CURL* handle = transfer->easy.get();
  curl_easy_setopt(handle, CURLOPT_SHARE, job->client->share());
  curl_easy_setopt(handle, CURLOPT_URL, transfer->url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, with our own Referer
  curl_easy_setopt(handle, CURLOPT_AUTOREFERER, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer->header_list.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer->error_text.data());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::header_line);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer->exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::body_chunk);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer->exchange);
  TransferLoop::get().add(handle, [job, transfer](CURLcode result) { on_request_done(job, *transfer, result); });
}

}  // namespace

void start_download_to_file(const DownloadHttpClient& client, DownloadCookies cookies, shell::Url first,
                            std::optional<std::string> user_agent, std::optional<std::string> referrer_base,
                            std::string_view wanted_path, DownloadDone done) {
  auto job = std::make_shared<DownloadJob>();
  job->client = &client;
  job->cookies = std::move(cookies);
  job->address = std::move(first);
  job->user_agent = std::move(user_agent);
  job->referrer_base = std::move(referrer_base);
  job->done = std::move(done);
  // The name is claimed now, so downloads of one name running side by side
  // end as distinct files; the file itself only follows a good response.
  auto claimed = reserve_download_path(wanted_path);
  if (!claimed) {
    DownloadFailure failure{DownloadFailureKind::Storage, fmt::format("Failed to create file: {}", claimed.error())};
    return end_job(*job, std::unexpected(std::move(failure)));
  }
  job->final_name = std::move(*claimed);
  start_request(std::move(job));
}

void stop_downloads() {
  TransferLoop::stop_if_started();
  discard_all_download_parts();
}

}  // namespace orbitdesk
