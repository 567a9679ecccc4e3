/*
 * Runs the download engine against a real HTTP server on the loopback interface and checks what is
 * sent, what is saved and what the user is told. A test registers routes, starts a download, then
 * compares the requests the server recorded with the files left in a temporary folder. The server
 * answers on its own thread, so routes and recorded requests are shared under a mutex. Two tables
 * cover the referrer rules without a network, and the last tests run the whole command with its
 * notices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/invoke/download.h"
#include "app/invoke/download_engine.h"
#include "util/download_state.h"
#include "app/window/multi_window_state.h"
#include "download_test_support.h"
#include "file_text.h"

namespace {

using download_test::FakeApp;
using download_test::FakeWindow;
using download_test::TempDir;
using orbitdesk::DownloadFailureKind;

// The path is the raw request target, query included. A header sent twice keeps its last value,
// since parsing overwrites the entry.
struct Request {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

// A small HTTP/1.1 server on 127.0.0.1: one connection at a time, one
// response per connection. A route returns the raw response bytes.
class HttpServer {
 public:
  using Route = std::function<std::string(const Request&)>;

  // Port 0 lets the system pick a free port, which getsockname then reads back, so parallel test
  // runs do not collide. Listening starts before the thread does, so a client may connect as soon
  // as the constructor returns.
  HttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the thread polls the listener until it sees the flag, so the socket may be
  // closed only after the join. Closed earlier, its number could already belong to another file.
  ~HttpServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  // May be called while the server runs; a second call for the same path replaces the handler.
  void route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  // Passing "localhost" reaches the same server under another origin, which is how the tests make
  // a cross-origin hop.
  std::string url(const std::string& path, const char* host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + path;
  }
  // Returns a copy taken under the lock, so a test can examine it while the server thread goes on
  // recording.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // The reason phrase is a plain "X", so texts such as "404 Not Found" in the expected errors must
  // come from the status code. Extra headers have to end with their own line break, because the
  // blank line that closes the head follows directly.
  static std::string response(int status, const std::string& body, const std::string& extra_headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
  }
  static std::string redirect(int status, const std::string& location) {
    return response(status, "", "Location: " + location + "\r\n");
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 50 ms limit bounds how long an idle server takes to notice the stop flag, and so how
      // long the destructor waits.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      handle(connection);
      ::close(connection);
    }
  }

  void handle(int connection) {
    std::string received;
    char buffer[4096];
    // The head may arrive in several pieces, so reading goes on until the blank line is found. A
    // client that stays silent for five seconds or closes early gets no answer and is not
    // recorded.
    while (received.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (::poll(&readable, 1, 5000) <= 0) return;
      ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    Request request;
    std::size_t line_end = received.find("\r\n");
    std::string request_line = received.substr(0, line_end);
    std::size_t first_space = request_line.find(' ');
    // Takes the text between the first and the last space: in "GET /file HTTP/1.1" these are at 3
    // and 9, so five characters from position 4 give "/file".
    request.path = request_line.substr(first_space + 1, request_line.rfind(' ') - first_space - 1);
    std::size_t at = line_end + 2;
    while (true) {
      std::size_t end = received.find("\r\n", at);
      // The head ends with an empty line, where the next line break is found right at the current
      // position.
      if (end == at || end == std::string::npos) break;
      std::string line = received.substr(at, end - at);
      std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      // The cast is needed because tolower is undefined for negative values, which a plain char
      // above 127 can have.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t value = line.find_first_not_of(' ', colon + 1);
      request.headers[name] = value == std::string::npos ? "" : line.substr(value);
      at = end + 2;
    }
    // The handler is copied under the lock but run after it is released. A handler that called
    // route() or requests() would otherwise lock the same mutex twice and hang.
    Route route;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the answer is sent, so once a download has returned, its requests are in
      // the list.
      requests_.push_back(request);
      if (auto it = routes_.find(request.path); it != routes_.end()) route = it->second;
    }
    // An unregistered path answers 404, which the "/missing" rows rely on.
    std::string answer = route ? route(request) : response(404, "missing");
    ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
  }

  int listener_ = -1;
  int port_ = 0;
  // Written by the test thread and read by the server thread outside the mutex, hence atomic.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
};

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before tests compare them with
  // a list.
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    auto client = orbitdesk::get_download_http_client();
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use client_
    // without checking it.
    ASSERT_TRUE(client) << client.error();
    client_ = *client;
    window_ = app_.open_window("lumo");
  }
  // Saves into the shared folder under the given name; the base is the page address from which the
  // Referer header is worked out. The address must parse.
  std::expected<std::string, orbitdesk::DownloadFailure> fetch(const std::string& url,
                                                               std::optional<std::string> user_agent = std::nullopt,
                                                               std::optional<std::string> base = std::nullopt,
                                                               const std::string& name = "file.bin") {
    auto address = shell::Url::parse(url);
    EXPECT_TRUE(address) << url;
    return orbitdesk::fetch_download_to_file(*client_, *window_, *address, user_agent, std::move(base),
                                             (folder_.path() / name).string());
  }

  HttpServer server_;
  TempDir folder_;
  FakeApp app_;
  std::shared_ptr<FakeWindow> window_;
  std::shared_ptr<orbitdesk::DownloadHttpClient> client_;
};

TEST_F(DownloadEngine, FollowsRedirectsAndRequiresASuccessfulStatus) {
  // /hop/N redirects N more times, then answers with the body.
  for (int n = 0; n <= 11; ++n) {
    // The number is captured by value because the handler runs later on the server thread, when
    // the loop variable is gone.
    server_.route("/hop/" + std::to_string(n), [n](const Request&) {
      return n == 0 ? HttpServer::response(200, "payload") : HttpServer::redirect(302, "/hop/" + std::to_string(n - 1));
    });
  }
  // A relative target is resolved against the address that sent it, so "next" leads to
  // "/relative/next".
  server_.route("/relative/start", [](const Request&) { return HttpServer::redirect(307, "next"); });
  server_.route("/relative/next", [](const Request&) { return HttpServer::response(200, "relative"); });
  server_.route("/absolute", [](const Request&) { return HttpServer::redirect(308, "/hop/0"); });
  server_.route("/to-ftp", [](const Request&) { return HttpServer::redirect(301, "ftp://127.0.0.1/file"); });
  server_.route("/bad-location", [](const Request&) { return HttpServer::redirect(303, "/caf\xc3\xa9"); });
  server_.route("/no-location", [](const Request&) { return HttpServer::response(302, ""); });
  server_.route("/not-modified", [](const Request&) { return HttpServer::response(304, ""); });
  server_.route("/choices", [](const Request&) { return HttpServer::redirect(300, "/hop/0"); });
  server_.route("/odd", [](const Request&) { return HttpServer::response(599, "odd"); });
  server_.route("/empty", [](const Request&) { return HttpServer::response(200, ""); });

  struct Case {
    std::string path;
    std::optional<std::string> content;  // saved content, or none for a failure
    std::string error;
    std::size_t requests;
  };
  // The limit counts redirects, not requests. "/hop/10" makes ten redirects plus the final
  // request, 11 in total. "/hop/11" also makes 11 requests, but the last answer is an eleventh
  // redirect, which is refused before "/hop/0" is asked for. Status 300 is not followed even with
  // a Location, and a 302 without one is reported as a plain failed status.
  const std::vector<Case> cases = {
      {"/hop/0", "payload", "", 1},
      {"/hop/10", "payload", "", 11},
      {"/hop/11", std::nullopt, "Download exceeded 10 redirects", 11},
      {"/relative/start", "relative", "", 2},
      {"/absolute", "payload", "", 2},
      {"/missing", std::nullopt, "Download failed with HTTP status 404 Not Found", 1},
      {"/to-ftp", std::nullopt, "Downloads require an HTTP(S) URL", 1},
      {"/bad-location", std::nullopt, "Invalid download redirect: failed to convert header to a str", 1},
      {"/no-location", std::nullopt, "Download failed with HTTP status 302 Found", 1},
      {"/not-modified", std::nullopt, "Download failed with HTTP status 304 Not Modified", 1},
      {"/choices", std::nullopt, "Download failed with HTTP status 300 Multiple Choices", 1},
      {"/odd", std::nullopt, "Download failed with HTTP status 599 <unknown status code>", 1},
      {"/empty", "", "", 1},
  };
  for (const auto& c : cases) {
    // A fresh folder per row keeps "out.bin" free; in a shared one a later row would be saved
    // under a numbered name.
    TempDir folder;
    // The server's list keeps growing through the test, so a row counts by difference.
    const std::size_t before = server_.requests().size();
    auto address = shell::Url::parse(server_.url(c.path));
    auto saved = orbitdesk::fetch_download_to_file(*client_, *window_, *address, std::nullopt, std::nullopt,
                                                   (folder.path() / "out.bin").string());
    EXPECT_EQ(server_.requests().size() - before, c.requests) << c.path;
    if (c.content) {
      ASSERT_TRUE(saved) << c.path << ": " << saved.error().text;
      EXPECT_EQ(*saved, (folder.path() / "out.bin").string());
      EXPECT_EQ(read_file(*saved), *c.content) << c.path;
    } else {
      ASSERT_FALSE(saved) << c.path;
      EXPECT_EQ(saved.error().text, c.error) << c.path;
      EXPECT_EQ(saved.error().kind, DownloadFailureKind::Request) << c.path;
      EXPECT_TRUE(folder_entries(folder.path()).empty()) << c.path;  // no file before a good status
    }
  }
}

TEST_F(DownloadEngine, KeepsExistingFilesAndRemovesABrokenOne) {
  server_.route("/file", [](const Request&) { return HttpServer::response(200, "new"); });
  // Promises more than it sends, then closes the connection.
  server_.route("/broken", [](const Request&) {
    // The status is good, so the failure comes while the body is read: 5000 of 100000 bytes
    // arrive. That gives the kind Body instead of Request, and the file begun by then has to be
    // removed.
    return std::string("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n") +
           std::string(5000, 'x');
  });
  std::ofstream(folder_.path() / "report.pdf") << "old";

  auto saved = fetch(server_.url("/file"), std::nullopt, std::nullopt, "report.pdf");
  ASSERT_TRUE(saved) << saved.error().text;
  EXPECT_EQ(*saved, (folder_.path() / "report-1.pdf").string());
  EXPECT_EQ(read_file(folder_.path() / "report.pdf"), "old");
  EXPECT_EQ(read_file(*saved), "new");

  auto broken = fetch(server_.url("/broken"), std::nullopt, std::nullopt, "partial.bin");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, DownloadFailureKind::Body);
  EXPECT_TRUE(broken.error().text.starts_with("Failed to get chunk: ")) << broken.error().text;
  // Neither "partial.bin" nor a temporary file may remain from the broken download.
  EXPECT_EQ(folder_entries(folder_.path()), (std::vector<std::string>{"report-1.pdf", "report.pdf"}));
}

TEST_F(DownloadEngine, SendsCookiesUserAgentAndReferrerPerHop) {
  window_->cookies = {{"session", "abc"}, {"theme", "dark"}};
  // Only the host name differs between the two hops, yet that makes them different origins, while
  // both requests land in the same list.
  server_.route("/same", [this](const Request&) { return HttpServer::redirect(302, server_.url("/other", "localhost")); });
  server_.route("/other", [](const Request&) { return HttpServer::response(200, "ok"); });

  const std::string page = server_.url("/page?tab=1");
  auto saved = fetch(server_.url("/same"), "TestAgent/1.0", page);
  ASSERT_TRUE(saved) << saved.error().text;

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers["cookie"], "session=abc; theme=dark");
  EXPECT_EQ(requests[0].headers["user-agent"], "TestAgent/1.0");
  EXPECT_EQ(requests[0].headers["referer"], page);  // same origin: the whole address
  EXPECT_EQ(requests[0].headers["accept"], "*/*");
  // Absence is tested with contains, because operator[] would insert a missing header and return
  // an empty string.
  EXPECT_FALSE(requests[0].headers.contains("accept-encoding"));
  // The second hop is another origin ("localhost"): only the page's origin.
  EXPECT_EQ(requests[1].headers["referer"], server_.url("/"));
  // Cookies are looked up anew for the address of each hop, not carried over from the first.
  EXPECT_EQ(window_->cookie_queries(), (std::vector<std::string>{server_.url("/same"), server_.url("/other", "localhost")}));

  window_->cookies.clear();
  // An agent with a line break cannot be a header value; the download goes on without the header,
  // just as when no agent is given.
  for (const auto& agent : {std::optional<std::string>(), std::optional<std::string>("bad\nagent")}) {
    ASSERT_TRUE(fetch(server_.url("/other"), agent, std::nullopt, "again.bin"));
    auto last = server_.requests().back();
    EXPECT_FALSE(last.headers.contains("user-agent"));
    EXPECT_FALSE(last.headers.contains("cookie"));
    EXPECT_FALSE(last.headers.contains("referer"));
  }
}

TEST(DownloadReferrer, StrictOriginWhenCrossOrigin) {
  struct Case {
    std::optional<std::string> base;
    std::string target;
    std::optional<std::string> referer;
  };
  // Credentials and the fragment are dropped, while a port that is part of the origin stays. Going
  // from http to https still sends the origin; going from https to http sends nothing, even on the
  // same host.
  const std::vector<Case> cases = {
      {"https://a.test/p/q?x=1#frag", "https://a.test/file.zip", "https://a.test/p/q?x=1"},
      {"https://user:pw@a.test/p", "https://a.test/f", "https://a.test/p"},
      {"https://a.test/p", "https://b.test/f", "https://a.test/"},
      {"https://a.test:8443/p", "https://b.test/f", "https://a.test:8443/"},
      {"http://a.test/p", "https://b.test/f", "http://a.test/"},
      {"https://a.test/p", "http://a.test/f", std::nullopt},  // downgrade
      {"https://a.test/p", "http://b.test/f", std::nullopt},
      {"file:///home/x", "https://a.test/f", std::nullopt},
      {"not an address", "https://a.test/f", std::nullopt},
      {std::nullopt, "https://a.test/f", std::nullopt},
  };
  for (const auto& c : cases) {
    auto target = shell::Url::parse(c.target);
    ASSERT_TRUE(target);
    EXPECT_EQ(orbitdesk::referrer_for(c.base, *target), c.referer) << c.base.value_or("(none)") << " -> " << c.target;
  }
}

TEST(DownloadReferrer, PageAddressOnlyWhenTheViewShowsItsOrigin) {
  struct Case {
    std::optional<std::string> page;
    std::optional<std::string> current;
    std::optional<std::string> base;
  };
  // The result is the page's address, not the view's, in normalised form: "A.test" compares equal
  // to "a.test" and comes back in lower case without its fragment. If either address is missing or
  // the page does not parse, there is no base.
  const std::vector<Case> cases = {
      {"https://A.test/doc#x", "https://a.test/other", "https://a.test/doc#x"},
      {"https://a.test/doc", "https://b.test/", std::nullopt},
      {"https://a.test/doc", "appasset://localhost/index.html", std::nullopt},
      {"https://a.test/doc", std::nullopt, std::nullopt},
      {std::nullopt, "https://a.test/", std::nullopt},
      {"::", "https://a.test/", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orbitdesk::same_origin_page_url(c.page, c.current), c.base) << c.page.value_or("(none)");
}

// The whole command: folder, notices, reply and the remembered path.
TEST_F(DownloadEngine, DownloadFileShowsNoticesInOrder) {
  download_test::ScopedEnv env;
  // "~/Saved" has to fall inside the temporary folder, not in the real home.
  env.set("HOME", folder_.path().string());
  auto config = std::make_shared<orbitdesk::MultiWindowState>();
  config->lumo_config.download_dir = "~/Saved";
  app_.manage(config);
  auto state = std::make_shared<orbitdesk::DownloadState>();
  app_.manage(state);
  window_->current_url = server_.url("/app");
  server_.route("/report", [](const Request&) { return HttpServer::response(200, "report body"); });

  const std::string start = "window.lumoToast(\"Start downloading~\");";
  const std::string failed = "window.lumoToast(\"Download failed~\");";
  struct Case {
    std::string url;
    std::string filename;
    std::string error;  // empty: success
    std::vector<std::string> toasts;
  };
  // The successful row comes first so that the later failures can show they leave the remembered
  // path alone. An address that does not parse gets the start notice but no failure notice, unlike
  // the ftp one, which parses and is refused later.
  const std::vector<Case> cases = {
      {server_.url("/report"), "../../x/report.pdf", "",
       {start, "window.lumoToast(\"Download successful, click to show in folder~\", \"reveal_download\");"}},
      {server_.url("/missing"), "a.txt", "Download failed with HTTP status 404 Not Found", {start, failed}},
      {"ftp://127.0.0.1/file", "a.txt", "Downloads require an HTTP(S) URL", {start, failed}},
      {"not a url", "a.txt", "Invalid URL: ", {start}},
  };
  for (const auto& c : cases) {
    // A new window per row, so its script list holds the notices of this download and no earlier
    // ones.
    auto window = app_.open_window("lumo");
    window->current_url = server_.url("/app");
    auto result = orbitdesk::download_file(window, app_,
                                           {c.url, c.filename, "en", "Agent/2", server_.url("/app#top")});
    if (c.error.empty()) {
      EXPECT_TRUE(result) << result.error();
      EXPECT_EQ(server_.requests().back().headers["referer"], server_.url("/app"));
      EXPECT_EQ(server_.requests().back().headers["user-agent"], "Agent/2");
    } else {
      ASSERT_FALSE(result) << c.url;
      // Compared by prefix, so the detail that follows "Invalid URL: " is left open.
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
    EXPECT_EQ(window->scripts(), c.toasts) << c.url;
  }
  const auto saved = folder_.path() / "Saved" / "report.pdf";
  EXPECT_EQ(read_file(saved), "report body");
  EXPECT_EQ(state->last_path(), saved);  // failures keep the last success
}

TEST_F(DownloadEngine, DownloadFileReportsAnUnusableFolder) {
  auto config = std::make_shared<orbitdesk::MultiWindowState>();
  config->lumo_config.download_dir = "relative/dir";
  app_.manage(config);
  // The language argument picks the Chinese notices. The start notice is shown before the folder
  // is checked, and the folder is checked before the network is used, so the server sees no
  // request.
  auto result = orbitdesk::download_file(window_, app_, {server_.url("/x"), "x", "zh-CN", {}, {}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Download directory must be an absolute path or ~/path");
  EXPECT_EQ(window_->scripts(),
            (std::vector<std::string>{"window.lumoToast(\"开始下载中~\");", "window.lumoToast(\"无法保存到下载目录~\");"}));
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
