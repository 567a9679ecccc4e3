#include "shell/page_bridge.h"

#include "shell/page_call_text.h"
#include "shell/url.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/random.h>

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "shell/application.h"
#include "shell/call_arguments.h"
#include "shell/gobject_holder.h"
#include "shell/invoke.h"
#include "shell/local_content.h"
#include "shell/page_reply.h"
#include "shell/page_script.h"
#include "shell/scripts/scripts.h"
#include "shell/webview_window.h"

namespace shell {

namespace {

constexpr const char* channel_name = "__shell_ipc";
constexpr const char* family_data_key = "shell-bridge-family";

// The family key lives only in the closure of the internal script
// (scripts/internals.js): page code cannot read it, and no evaluated script
// ever carries it, so a document without that script cannot learn it either.
// A call's text is read by read_call (page_call_text.h).

// The views that share one content manager, and which document token
// belongs to which view. GUI thread only.
struct Family {
  Application* app;
  WebKitUserContentManager* manager;
  std::string key;
  std::string script_label;  // the label the script starts every document with
  std::map<std::string, std::weak_ptr<WebViewWindow>> view_of_token;
  std::map<const WebViewWindow*, std::string> token_of_view;

  // The view shows another document: the former one's token is no longer
  // the view's, and the new one is learnt when its first call comes.
  void forget(const WebViewWindow& window) {
    auto old = token_of_view.find(&window);
    if (old == token_of_view.end()) return;
    view_of_token.erase(old->second);
    token_of_view.erase(old);
  }

  // A view shows one document at a time: its former token goes.
  void learn(const std::string& token, const std::shared_ptr<WebViewWindow>& window) {
    if (auto old = token_of_view.find(window.get()); old != token_of_view.end()) view_of_token.erase(old->second);
    auto [it, added] = view_of_token.try_emplace(token, window);
    if (!added && it->second.lock() != window) {
      // Two views claiming one token: neither is believed.
      view_of_token.erase(it);
      token_of_view.erase(window.get());
      return;
    }
    token_of_view[window.get()] = token;
  }

  std::shared_ptr<WebViewWindow> view_of(const std::string& token) const {
    auto it = view_of_token.find(token);
    auto window = it == view_of_token.end() ? nullptr : it->second.lock();
    return window && !window->closed() ? window : nullptr;
  }
};

std::shared_ptr<Family> family_of(WebKitUserContentManager* manager) {
  auto* held = static_cast<std::shared_ptr<Family>*>(g_object_get_data(G_OBJECT(manager), family_data_key));
  return held ? *held : nullptr;
}

// Asks the window's current document for its token; `done` runs once the
// answer (or the failure) is in. Only a call from a document not known yet
// asks: the answer brings the engine's JavaScript environment into this
// process, which pages that never call should not cost.
void ask_for_token(const std::shared_ptr<WebViewWindow>& window, const std::shared_ptr<Family>& family,
                   std::function<void()> done) {
  const std::string script = page_call(scripts::ask_token.text, {window->label()});
  struct Question {
    std::weak_ptr<WebViewWindow> window;
    std::weak_ptr<Family> family;
    std::function<void()> done;
  };
  webkit_web_view_evaluate_javascript(
      window->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        GError* error = nullptr;
        auto value = adopt_ref(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
        if (error) g_error_free(error);
        auto window = question->window.lock();
        auto family = question->family.lock();
        if (value && jsc_value_is_string(value.get()) && window && family) {
          GText token(jsc_value_to_string(value.get()));
          if (token && *token.get()) family->learn(token.get(), window);
        }
        if (question->done) question->done();
      },
      new Question{window, family, std::move(done)});
}

// One call whose document is not known yet.
struct PendingCall {
  std::string token;
  std::string command;
  bool bytes = false;
  std::string body;
  std::string address;
  std::shared_ptr<PageReply> reply;
};

// The address a call names must be of the document the view shows: page
// code cannot forge the unforgeable location the script reads, and this
// keeps it so should a global the script relies on ever be replaced.
bool names_current_document(WebViewWindow& window, const std::string& address) {
  const char* current = webkit_web_view_get_uri(window.view());
  if (!current) return false;
  auto claimed = Url::parse(address);
  auto shown = Url::parse(current);
  // Scheme, host and port: local content's scheme has no web origin of its own.
  return claimed && shown && claimed->scheme() == shown->scheme() && claimed->host() == shown->host() &&
         claimed->port() == shown->port();
}

void admit_and_dispatch(Family& family, const std::shared_ptr<WebViewWindow>& window, PendingCall& call) {
  const CallOrigin origin{is_local_content(call.address), call.address};
  if (!names_current_document(*window, call.address) || !family.app->admits(window->label(), origin, call.command)) {
    call.reply->reject(command_not_allowed(call.command));
    return;
  }
  auto arguments = read_call_arguments(call.command, call.body, call.bytes);
  if (!arguments) {
    call.reply->reject(std::move(arguments.error()));
    return;
  }
  Invoke invoke(*family.app, call.command, std::move(*arguments), window, window->label(), std::move(call.reply));
  family.app->dispatch(invoke);
}

// Asks every view of the family for its document's token, then handles the
// call if its token turned up, or refuses it.
void identify_then_dispatch(const std::shared_ptr<Family>& family, PendingCall call) {
  std::vector<std::shared_ptr<WebViewWindow>> members;
  for (const auto& window : family->app->windows()) {
    auto own = std::static_pointer_cast<WebViewWindow>(window);
    if (own->bridge_manager() == family->manager && own->view()) members.push_back(own);
  }
  auto pending = std::make_shared<PendingCall>(std::move(call));
  auto finish = [family, pending] {
    if (auto window = family->view_of(pending->token))
      admit_and_dispatch(*family, window, *pending);
    else
      pending->reply->reject(command_not_allowed(pending->command));
  };
  if (members.empty()) return finish();
  auto remaining = std::make_shared<std::size_t>(members.size());
  for (const auto& member : members)
    ask_for_token(member, family, [remaining, finish] {
      if (--*remaining == 0) finish();
    });
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* native_reply,
                    gpointer) {
  auto reply = std::make_shared<PageReply>(native_reply, jsc_value_get_context(message));
  auto family = family_of(manager);
  // The text with its length: a NUL byte in it must reach the reader, not
  // end the text early.
  std::expected<CallText, std::string> call = std::unexpected(std::string("not a text"));
  GBytes* raw = family && jsc_value_is_string(message) ? jsc_value_to_string_as_bytes(message) : nullptr;
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> text(raw, &g_bytes_unref);
  if (text) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
    call = read_call(std::string_view(data ? data : "", size));
  }
  if (!call) {
    // Not our script's form: refused like any other call, by the command
    // name when one can be found.
    std::optional<std::string> command;
    if (jsc_value_is_object(message)) {
      auto name = adopt_ref(jsc_value_object_get_property(message, "c"));
      if (name && jsc_value_is_string(name.get())) command = GText(jsc_value_to_string(name.get())).get();
    }
    reply->reject(command ? command_not_allowed(*command) : "malformed call: " + call.error());
    return TRUE;
  }
  // A refusal names the command and nothing else.
  if (!same_secret(call->key, family->key)) {
    reply->reject(command_not_allowed(call->command));
    return TRUE;
  }
  PendingCall pending{std::string(call->token), std::move(call->command), call->bytes, std::string(call->body),
                      std::string(call->address), std::move(reply)};
  if (auto window = family->view_of(pending.token))
    admit_and_dispatch(*family, window, pending);
  else
    identify_then_dispatch(family, std::move(pending));
  return TRUE;
}

}  // namespace

bool same_secret(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

std::string make_bridge_key() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without randomness the bridge cannot tell its own script from others.
      std::perror("getrandom");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string key;
  for (unsigned char byte : bytes) key += fmt::format("{:02x}", byte);
  return key;
}

void install_page_bridge(WebKitUserContentManager* manager, Application& app, std::string_view label) {
  auto family = std::make_shared<Family>(Family{&app, manager, make_bridge_key(), std::string(label), {}, {}});
  const std::string script = installed_text(scripts::internals, {{"channelName", channel_name},
                                                                 {"familyKey", family->key},
                                                                 {"initialLabel", std::string(label)}});
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);

  g_object_set_data_full(G_OBJECT(manager), family_data_key, new std::shared_ptr<Family>(std::move(family)),
                         [](gpointer data) { delete static_cast<std::shared_ptr<Family>*>(data); });
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel_name, nullptr);
  const std::string signal = fmt::format("script-message-with-reply-received::{}", channel_name);
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), nullptr);
}

void page_committed(WebViewWindow& window) {
  if (window.closed() || !window.view() || !window.bridge_manager()) return;
  auto family = family_of(window.bridge_manager());
  if (!family) return;
  family->forget(window);
  // A view that shares its family's script (a popup) has a label of its own
  // to tell; nothing comes back, so nothing of the answer reaches this side.
  if (window.label() == family->script_label) return;
  const std::string script = page_call(scripts::tell_label.text, {window.label()});
  webkit_web_view_evaluate_javascript(window.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace shell
