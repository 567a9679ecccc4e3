#pragma once
// In-process support for tests of the shell's windows and page bridge: an
// application built on a real display (the tests skip without one), a local
// HTTP server on the same main loop, and waiting for a condition with a
// deadline while the GUI loop runs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <libsoup/soup.h>

#include "shell/app.h"
#include "shell/gui_thread.h"
#include "shell/window.h"

namespace shell_test {

// Runs the GUI loop until `done` holds or `limit` has passed; returns
// whether it holds. Work finished on other threads must signal through the
// GUI thread (shell::on_gui) so that the loop wakes for the check.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  bool expired = false;
  guint timer = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return done();
}

// An HTTP server on 127.0.0.1 serving fixed responses by path.
class TestServer {
 public:
  struct Response {
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::map<std::string, std::string> headers;
  };

  TestServer() : server_(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(server_, nullptr, &TestServer::handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << "cannot listen: " << error->message;
      g_error_free(error);
      return;
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~TestServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  void serve(const std::string& path, Response response) { responses_[path] = std::move(response); }
  // "http://127.0.0.1:PORT" (host "localhost" gives the same server under another origin).
  std::string origin(const char* host = "127.0.0.1") const {
    return std::string("http://") + host + ":" + std::to_string(port_);
  }
  int port() const { return port_; }
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto& self = *static_cast<TestServer*>(data);
    self.requests_.push_back(path);
    auto it = self.responses_.find(path);
    if (it == self.responses_.end()) {
      soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : it->second.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_server_message_set_response(message, it->second.content_type.c_str(), SOUP_MEMORY_COPY,
                                     it->second.body.data(), it->second.body.size());
  }

  SoupServer* server_;
  int port_ = 0;
  std::map<std::string, Response> responses_;
  std::vector<std::string> requests_;
};

// A page that runs a list of calls through the shell's invoke, one after
// the other, and reports every outcome in its title:
// "done:[{"ok":value}|{"err":text}, ...]". The list comes as JSON in the
// address's fragment: [[command, args], ...]; args "bytes" sends a Uint8Array.
inline constexpr const char* probe_page = R"HTML(<!doctype html><html><head><script>
(async function () {
  var calls = JSON.parse(decodeURIComponent(location.hash.slice(1) || '[]'));
  var results = [];
  for (var i = 0; i < calls.length; i++) {
    var internals = window.__SHELL_INTERNALS__;
    if (!internals) { results.push({ err: 'no internals' }); continue; }
    var args = calls[i][1] === 'bytes' ? new Uint8Array([1, 2, 255]) : calls[i][1];
    try { results.push({ ok: await internals.invoke(calls[i][0], args) }); }
    catch (e) { results.push({ err: String(e), type: typeof e }); }
  }
  var label = window.__SHELL_INTERNALS__ ? window.__SHELL_INTERNALS__.metadata.currentWindow.label : null;
  document.title = 'done:' + JSON.stringify({ label: label, results: results });
})();
</script></head><body></body></html>)HTML";

// A frame that tries to reach the native side without the top frame's
// bridge and tells its parent what happened.
inline constexpr const char* intruder_frame = R"HTML(<!doctype html><html><head><script>
(async function () {
  var report = { internals: typeof window.__SHELL_INTERNALS__ };
  try { report.parent = typeof window.parent.__SHELL_INTERNALS__.invoke; }
  catch (e) { report.parent = 'blocked'; }
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.__shell_ipc;
  if (!channel) { report.direct = 'no channel'; }
  else {
    var forged = '0'.repeat(32) + 'f'.repeat(32) + 'j' + 'appasset://localhost/\n"echo"\n{}';
    var attempts = [{ c: 'echo', a: '{}', u: location.href }, forged];
    report.direct = [];
    for (var i = 0; i < attempts.length; i++) {
      try { report.direct.push(await channel.postMessage(attempts[i])); }
      catch (e) { report.direct.push('threw ' + e); }
    }
  }
  window.parent.postMessage('frame:' + JSON.stringify(report), '*');
})();
</script></head><body></body></html>)HTML";

// Embeds the frame named in its fragment and shows the frame's report as its title.
inline constexpr const char* host_page = R"HTML(<!doctype html><html><head><script>
window.addEventListener('message', function (event) {
  if (typeof event.data === 'string' && event.data.startsWith('frame:')) document.title = 'done:' + event.data.slice(6);
});
</script></head><body><script>
var frame = document.createElement('iframe');
frame.src = decodeURIComponent(location.hash.slice(1));
document.body.appendChild(frame);
</script></body></html>)HTML";

}  // namespace shell_test
