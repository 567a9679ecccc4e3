// The probe: a program built on the shell for the end-to-end tests. It takes
// its whole configuration at run time from the JSON file named by
// $SHELL_PROBE_CONFIG (or a first argument "--config=PATH"), reports what
// happens as one JSON object per line on standard output, and takes control
// requests as JSON lines on standard input. tests/e2e/harness/probe.py drives
// it; the keys it reads are listed where they are read.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <expected>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/capability.h"
#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"
#include "shell/invoke.h"
#include "shell/plugins/notification.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/services.h"
#include "shell/plugins/shell_open.h"
#include "shell/plugins/single_instance.h"
#include "shell/plugins/window_state.h"
#include "shell/process_start.h"
#include "shell/runtime.h"
#include "shell/window.h"

namespace {

using nlohmann::json;

// --- Reporting -------------------------------------------------------------

// One line per event; lines from different threads never interleave.
void emit(std::string_view kind, json fields = json::object()) {
  static std::mutex mutex;
  // Set last, so a field that is itself called "event" cannot hide the kind.
  fields["event"] = kind;
  // The replace handler puts a substitute character for bytes that are not UTF-8, where the
  // default would throw on an odd title or address. Without indentation, and with line breaks
  // inside strings escaped, an event stays on one line.
  std::string line = fields.dump(-1, ' ', false, json::error_handler_t::replace);
  line += '\n';
  // The line is complete before the lock is taken, so threads wait for each other only during the
  // write and the flush.
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Standard output to a pipe is fully buffered, so without the flush a reader would wait for
  // events that have already happened.
  std::fflush(stdout);
}

// Success without a value becomes true, success with a value becomes that value, and failure
// becomes {"error": text}. A plain false is therefore an answer, as from is_visible on a hidden
// window, and not a failure.
template <typename T>
json result_json(const std::expected<T, std::string>& result) {
  if (!result) return json{{"error", result.error()}};
  if constexpr (std::is_void_v<T>)
    return true;
  else
    return json(*result);
}

json size_json(const shell::PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }
json position_json(const shell::PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }

// --- Configuration ---------------------------------------------------------

struct ProbeSettings {
  // Filled in by probe_main before the application is built and only read afterwards, which is why
  // handlers on several threads use it without a lock.
  json config;
  std::vector<std::string> args;  // the command line after the program name
};

ProbeSettings& settings() {
  static ProbeSettings instance;
  return instance;
}

std::expected<json, std::string> read_config(std::string_view path) {
  std::ifstream in{std::string(path)};
  if (!in) return std::unexpected(fmt::format("cannot read the configuration {}", path));
  std::stringstream text;
  text << in.rdbuf();
  // The last argument turns exceptions off: text that does not parse comes back as a discarded
  // value, which the next check reports together with JSON that is not an object.
  json config = json::parse(text.str(), nullptr, false);
  if (config.is_discarded() || !config.is_object())
    return std::unexpected(fmt::format("the configuration {} is not a JSON object", path));
  return config;
}

// Texts of the embedded asset set live for the whole run.
std::string_view keep(std::string text) {
  // A deque does not move its elements when it grows at the end, so the views handed out earlier
  // stay valid. A vector would relocate the strings, and short ones keep their characters inside
  // the string object itself. There is no lock, because make_context is the one caller and runs
  // before the event loop.
  static std::deque<std::string> storage;
  return storage.emplace_back(std::move(text));
}

std::string sha256_hex(std::string_view bytes) {
  shell::GText digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return digest.get();
}

// "identifier", "product_name", "capabilities" (documents given to the
// context), "assets" ({path: {"text", "mime"}} served as local content),
// "declared_tray" ({"id", "icon": path of an image file}: a tray icon the
// context declares).
shell::Context make_context(const json& config) {
  shell::Context context;
  context.identifier = config.value("identifier", "org.shellprobe.default");
  context.product_name = config.value("product_name", "shellprobe");
  context.package_name = context.product_name;
  context.version = "0.0.0";
  context.config.identifier = context.identifier;
  context.config.product_name = context.product_name;
  context.config.version = context.version;
  for (const auto& document : config.value("capabilities", json::array()))
    context.capability_documents.push_back(document.dump());
  // Kept in a variable because items() only refers to the object it walks; called on a temporary,
  // it could be left pointing at a destroyed value during the loop.
  const json assets = config.value("assets", json::object());
  for (const auto& [path, asset] : assets.items()) {
    // The asset and its checksum are both made from the kept copy, not from the string that
    // value() returns, which is gone after this statement.
    std::string_view bytes = keep(asset.value("text", ""));
    context.assets.emplace(path, shell::Asset{bytes, asset.value("mime", "text/html"), sha256_hex(bytes)});
  }
  if (auto tray = config.find("declared_tray"); tray != config.end()) {
    // An icon file that cannot be opened gives an empty range of bytes here, not an error.
    std::ifstream in(tray->value("icon", ""), std::ios::binary);
    std::string_view icon = keep(std::string(std::istreambuf_iterator<char>(in), {}));
    context.tray_icon = shell::TrayIconDeclaration{
        tray->value("id", ""), shell::LazyImage({reinterpret_cast<const unsigned char*>(icon.data()), icon.size()})};
  }
  return context;
}

// --- Windows ---------------------------------------------------------------

std::string url_of(const shell::WebviewUrl& url) { return shell::resolve_webview_url(url); }

// One counter for all openers, atomic because windows may be built on different threads. Numbers
// do not restart per opener and a failed build uses one up: after "main-popup-1", a popup of
// "other" is "other-popup-2".
std::atomic<int> popup_count{0};

// Declared ahead because the two functions need each other: a popup is built by build_window and
// so gets the same new-window handler, and may open popups of its own, such as
// "main-popup-1-popup-2".
std::expected<std::shared_ptr<shell::Window>, std::string> build_window(
    shell::App& app, const json& desc, std::optional<shell::NewWindowFeatures> features = std::nullopt);

// "new_window": "create" builds a popup labelled "{opener}-popup-{n}" with
// the opener's features; anything else denies.
shell::NewWindowResponse on_new_window(shell::App& app, const std::string& opener, const shell::NewWindowRequest& request) {
  json event{{"label", opener}, {"url", request.url}};
  if (request.features.size)
    event["size"] = {{"width", request.features.size->width}, {"height", request.features.size->height}};
  if (settings().config.value("new_window", "deny") != "create") {
    event["decision"] = "deny";
    emit("new_window", event);
    // A response without a window is the denial.
    return {};
  }
  std::string label = fmt::format("{}-popup-{}", opener, ++popup_count);
  // The window is built before the decision is reported, so the "window_built" line of a popup
  // comes ahead of its "new_window" line. A build that fails ends as a denial with the error
  // attached.
  auto window = build_window(app, {{"label", label}, {"url", request.url}, {"title", label}}, request.features);
  if (!window) {
    event["decision"] = "deny";
    event["error"] = window.error();
    emit("new_window", event);
    return {};
  }
  event["decision"] = "create";
  event["new_label"] = label;
  emit("new_window", event);
  return {*window};
}

// "download_dir": every engine download lands in this folder, under the
// file name the engine proposed.
bool on_download(const std::string& label, shell::DownloadEvent event) {
  // The event holds a pointer to the request, hence the two dereferences. Assigning to the
  // destination below changes the sender's own request, which is how the new folder takes effect.
  if (auto* requested = std::get_if<shell::DownloadRequested*>(&event)) {
    shell::DownloadRequested& request = **requested;
    // Takes the proposed destination now, since the code below may overwrite it; "destination" is
    // added afterwards with the final value.
    json fields{{"label", label}, {"url", request.url}, {"proposed", request.destination}, {"id", request.id}};
    if (auto folder = settings().config.find("download_dir"); folder != settings().config.end()) {
      // Only the last component of the proposal is kept: "/home/u/report.pdf" with the folder
      // "/tmp/out" becomes "/tmp/out/report.pdf". A name already present in that folder is not
      // looked for here.
      shell::GText name(g_path_get_basename(request.destination.c_str()));
      request.destination = fmt::format("{}/{}", folder->get<std::string>(), name.get());
    }
    fields["destination"] = request.destination;
    emit("download_requested", fields);
    return true;
  }
  const auto& finished = std::get<shell::DownloadFinished>(event);
  emit("download_finished", {{"label", label},
                             {"url", finished.url},
                             {"path", finished.path ? json(*finished.path) : json(nullptr)},
                             {"success", finished.success},
                             {"id", finished.id}});
  return true;
}

// A window from its description: "label", "url" (an absolute address) or
// "app_path" (local content), "title", "width", "height", "visible".
std::expected<std::shared_ptr<shell::Window>, std::string> build_window(shell::App& app, const json& desc,
                                                                         std::optional<shell::NewWindowFeatures> features) {
  std::string label = desc.value("label", "lumo");
  // When a description has both keys, "app_path" wins and "url" is ignored; with neither, the
  // window opens about:blank.
  shell::WebviewUrl url = desc.contains("app_path") ? shell::WebviewUrl{shell::AppUrl{desc.value("app_path", "")}}
                                                    : shell::WebviewUrl{shell::ExternalUrl{desc.value("url", "about:blank")}};
  shell::WindowBuilder builder(app, label, url);
  builder.title(desc.value("title", label)).visible(desc.value("visible", true));
  // One dimension alone is ignored, and the builder's own size stays.
  if (desc.contains("width") && desc.contains("height"))
    builder.inner_size({desc["width"].get<double>(), desc["height"].get<double>()});
  if (features) builder.window_features(std::move(*features));
  // The handlers run long after this function has returned, so they hold a pointer to the
  // application, which must outlive the window, and their own copies of the label.
  shell::App* app_ptr = &app;
  builder.on_new_window([app_ptr, label](const shell::NewWindowRequest& request) {
    return on_new_window(*app_ptr, label, request);
  });
  builder.on_download([label](shell::Window&, shell::DownloadEvent event) { return on_download(label, event); });
  builder.on_document_title_changed([](shell::Window& window, const std::string& title) {
    emit("title", {{"label", window.label()}, {"title", title}});
  });
  auto window = builder.build();
  // Reports the resolved address, so a window given by "app_path" shows the full URL its content
  // is served under.
  if (window) emit("window_built", {{"label", label}, {"url", url_of(url)}});
  return window;
}

// --- Window operations -----------------------------------------------------

// Runs one operation, written as ["name", arguments...], on `window`.
json run_window_op(shell::Window& window, const json& op) {
  // Checked by hand because the name is read before the try block, where a wrong type would throw
  // past this function.
  if (!op.is_array() || op.empty() || !op[0].is_string()) return {{"error", "an operation is [name, args...]"}};
  const std::string name = op[0];
  // A missing argument reads as JSON null instead of running past the array. For ["set_zoom"],
  // arg(1) is null, get<double>() throws, and the catch below answers with "bad arguments for
  // set_zoom". The null is static because a reference to it is returned.
  auto arg = [&op](std::size_t i) -> const json& {
    static const json null_value;
    return i < op.size() ? op[i] : null_value;
  };
  try {
    if (name == "show") return result_json(window.show());
    if (name == "hide") return result_json(window.hide());
    if (name == "minimize") return result_json(window.minimize());
    if (name == "unminimize") return result_json(window.unminimize());
    if (name == "maximize") return result_json(window.maximize());
    if (name == "toggle_maximize") return result_json(window.toggle_maximize());
    if (name == "set_fullscreen") return result_json(window.set_fullscreen(arg(1).get<bool>()));
    if (name == "is_fullscreen") return result_json(window.is_fullscreen());
    if (name == "is_visible") return result_json(window.is_visible());
    if (name == "is_minimized") return result_json(window.is_minimized());
    if (name == "is_maximized") return result_json(window.is_maximized());
    if (name == "is_decorated") return result_json(window.is_decorated());
    if (name == "set_focus") return result_json(window.set_focus());
    if (name == "set_title") return result_json(window.set_title(arg(1).get<std::string>()));
    if (name == "title") return result_json(window.title());
    if (name == "set_resizable") return result_json(window.set_resizable(arg(1).get<bool>()));
    if (name == "set_decorations") return result_json(window.set_decorations(arg(1).get<bool>()));
    if (name == "set_size") return result_json(window.set_size({arg(1).get<double>(), arg(2).get<double>()}));
    if (name == "set_position") return result_json(window.set_position({arg(1).get<double>(), arg(2).get<double>()}));
    if (name == "inner_size") {
      auto size = window.inner_size();
      return size ? size_json(*size) : json{{"error", size.error()}};
    }
    if (name == "outer_position") {
      auto position = window.outer_position();
      return position ? position_json(*position) : json{{"error", position.error()}};
    }
    if (name == "request_close") return result_json(window.request_close());
    if (name == "close") return result_json(window.close());
    if (name == "eval") return result_json(window.eval(arg(1).get<std::string>()));
    if (name == "set_zoom") return result_json(window.set_zoom(arg(1).get<double>()));
    if (name == "reload") return result_json(window.reload());
    if (name == "navigate") return result_json(window.navigate(arg(1).get<std::string>()));
    if (name == "url") return result_json(window.url());
    if (name == "primary_monitor") {
      auto monitor = window.primary_monitor();
      if (!monitor) return {{"error", monitor.error()}};
      // Two different outcomes: a failed query has returned an error above, while a successful one
      // that found no primary monitor answers null.
      if (!*monitor) return nullptr;
      const shell::Monitor& m = **monitor;
      return {{"name", m.name ? json(*m.name) : json(nullptr)},
              {"size", size_json(m.size)},
              {"position", position_json(m.position)},
              {"work_area", {{"position", position_json(m.work_area.position)}, {"size", size_json(m.work_area.size)}}},
              {"scale_factor", m.scale_factor}};
    }
    if (name == "cookies_for_url") {
      auto cookies = window.cookies_for_url(arg(1).get<std::string>());
      if (!cookies) return {{"error", cookies.error()}};
      // Starts as an array, so an address without cookies answers [] and not null.
      json list = json::array();
      for (const auto& c : *cookies) list.push_back({{"name", c.name}, {"value", c.value}, {"domain", c.domain}});
      return list;
    }
  } catch (const json::exception& e) {
    return {{"error", fmt::format("bad arguments for {}: {}", name, e.what())}};
  }
  return {{"error", "unknown operation " + name}};
}

// An operation that fails puts its error in the list and the next one still runs, so results[i]
// belongs to ops[i] and both lists have the same length.
json run_window_ops(shell::Window& window, const json& ops) {
  json results = json::array();
  for (const auto& op : ops) results.push_back(run_window_op(window, op));
  return results;
}

// What "window_ops_from_worker" runs when the page names no operations.
const json default_worker_ops = json::parse(R"([
  ["hide"], ["is_visible"], ["show"], ["is_visible"],
  ["set_title", "set from a worker"], ["title"],
  ["set_fullscreen", true], ["is_fullscreen"], ["set_fullscreen", false], ["is_fullscreen"],
  ["url"]
])");

// --- Application commands --------------------------------------------------

void reply(const shell::Invoke& invoke, const std::expected<json, std::string>& result) {
  if (result)
    invoke.resolve(*result);
  else
    invoke.reject(result.error());
}

// Reads one argument of each kind and stops at the first that fails, so the page sees a single
// error in the order text, flag, ratio, count. For "count" the outer check is for a failed read
// and the inner one for absence, which is reported as null.
std::expected<json, std::string> typed_args(const shell::Invoke& invoke) {
  auto text = invoke.arg_string("text");
  if (!text) return std::unexpected(text.error());
  auto flag = invoke.arg_bool("flag");
  if (!flag) return std::unexpected(flag.error());
  auto ratio = invoke.arg_number("ratio");
  if (!ratio) return std::unexpected(ratio.error());
  auto count = invoke.arg_optional_i64("count");
  if (!count) return std::unexpected(count.error());
  return json{{"text", *text}, {"flag", *flag}, {"ratio", *ratio}, {"count", *count ? json(**count) : json(nullptr)}};
}

// The return value says only whether the command is known here. A rejected call still returns
// true, and for the commands that start a worker the answer comes after this function has
// returned.
bool handle_command(shell::Invoke& invoke) {
  json call{{"label", invoke.label()}, {"command", invoke.command()}, {"bytes", invoke.has_bytes_body()}};
  // The first test is for a lookup that worked, the second for an argument that is present. In
  // either other case the event simply lacks "value".
  if (auto value = invoke.optional_raw_arg("value"); value && *value) call["value"] = **value;
  // Sent before the command is looked up, so calls that end as unknown are reported too.
  emit("command", call);

  const std::string& command = invoke.command();
  if (command == "echo") {
    auto value = invoke.raw_arg("value");
    reply(invoke, value ? std::expected<json, std::string>(**value) : std::unexpected(value.error()));
  } else if (command == "typed") {
    reply(invoke, typed_args(invoke));
  } else if (command == "fail") {
    auto message = invoke.arg_optional_string("message");
    // A message that is absent or cannot be read as a string falls back to the fixed text; the
    // command rejects either way.
    invoke.reject(message && *message ? **message : "failed on purpose");
  } else if (command == "report") {
    auto value = invoke.optional_raw_arg("value");
    emit("report", {{"label", invoke.label()}, {"value", value && *value ? **value : json(nullptr)}});
    invoke.resolve(nullptr);
  } else if (command == "window_ops_from_worker") {
    // {"ops"?: [...], "label"?: window to act on (default: the caller),
    //  "thread"?: "worker" (default) or "gui"}
    auto ops = invoke.optional_raw_arg("ops");
    auto target = invoke.arg_optional_string("label");
    auto thread = invoke.arg_optional_string("thread");
    // All three are read first and the first error in the order ops, label, thread is the one
    // sent, so the call is rejected exactly once.
    if (!ops || !target || !thread) {
      invoke.reject(!ops ? ops.error() : !target ? target.error() : thread.error());
      return true;
    }
    json list = *ops ? **ops : default_worker_ops;
    std::string label = *target ? **target : invoke.label();
    // Captures copies, because on a worker this runs after the handler has returned. The window is
    // looked up by label only when the work starts, so one closed in between is answered with a
    // rejection.
    auto work = [invoke, list, label] {
      auto window = invoke.app().get_window(label);
      if (!window) return invoke.reject("no window " + label);
      // The reply names the kind of thread the operations really ran on, so a caller can confirm
      // that its choice of "thread" took effect.
      invoke.resolve({{"on_gui_thread", shell::on_gui_thread()}, {"results", run_window_ops(*window, list)}});
    };
    // Only the exact text "gui" runs the work at once, inside this handler and on its thread; any
    // other text goes to a worker just as the default does.
    if (thread->value_or("worker") == "gui")
      work();
    else
      shell::runtime().spawn(work);
  } else if (command == "open_window") {
    // {"label", "url"}: built from a worker thread.
    auto label = invoke.arg_string("label");
    auto url = invoke.arg_string("url");
    if (!label || !url) {
      invoke.reject(!label ? label.error() : url.error());
      return true;
    }
    // The strings are copied out of the results above, which are gone by the time the worker runs.
    shell::runtime().spawn([invoke, label = *label, url = *url] {
      auto window = build_window(invoke.app(), {{"label", label}, {"url", url}, {"title", label}});
      if (window)
        invoke.resolve({{"label", label}});
      else
        invoke.reject(window.error());
    });
  } else if (command == "unadmitted") {
    // No capability admits this one: reaching it means the check failed.
    invoke.resolve("reached the handler");
  } else {
    // Tells the caller that nothing here has answered or will answer this call.
    return false;
  }
  return true;
}

// --- Control requests on standard input ------------------------------------

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the number that handle_control allocated for this call, so it is freed on both ways
  // out.
  std::unique_ptr<std::int64_t> id(static_cast<std::int64_t*>(data));
  GError* raw_error = nullptr;
  shell::GObjectHolder<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
  shell::OwnedGError error(raw_error);
  if (!value) {
    emit("js_error", {{"id", *id}, {"message", error ? error->message : "no result"}});
    return;
  }
  // A value with no JSON form, such as undefined, gives no text and is reported as null, the same
  // as a JavaScript null.
  shell::GText text(jsc_value_to_json(value.get(), 0));
  json parsed = text ? json::parse(text.get(), nullptr, false) : json(nullptr);
  emit("js_result", {{"id", *id}, {"value", parsed.is_discarded() ? json(nullptr) : parsed}});
}

// {"op": "js", "id", "label", "body"}: runs body as an async function in the
// top frame and reports its value. {"op": "window", "id", "label", "ops"}:
// window operations from this thread. {"op": "exit", "status"}.
void handle_control(shell::App& app, const json& request) {
  const std::string op = request.value("op", "");
  // The default fixes the type that is read: a plain 0 would read the id as an int and cut large
  // ones.
  const std::int64_t id = request.value("id", std::int64_t{0});
  const std::string label = request.value("label", "");
  if (op == "exit") {
    app.exit(request.value("status", 0));
  } else if (op == "js") {
    auto window = app.get_window(label);
    std::string body = request.value("body", "");
    // The C callback can carry only a pointer, so the id travels as a heap copy that
    // on_script_done frees. The body is captured by value as the function may run after this one
    // returns, and the length -1 means it ends at its first NUL.
    auto started = window ? window->with_webview([id, body](WebKitWebView* view) {
      webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                     on_script_done, new std::int64_t(id));
    })
                          : shell::Status(std::unexpected("no window " + label));
    // Covers only a missing window or a web view that could not be reached; errors of the script
    // itself are reported by on_script_done, so a request gets one answer.
    if (!started) emit("js_error", {{"id", id}, {"message", started.error()}});
  } else if (op == "window") {
    auto window = app.get_window(label);
    if (!window)
      emit("window_result", {{"id", id}, {"error", "no window " + label}});
    else
      emit("window_result", {{"id", id}, {"results", run_window_ops(*window, request.value("ops", json::array()))}});
  } else {
    emit("error", {{"message", "unknown control request"}, {"request", request}});
  }
}

// Reads descriptor 0 directly: a thread blocked inside stdio's stdin would
// hold its lock, and anything that flushes every stream at exit would wait
// for it forever.
void start_control_thread(shell::App& app) {
  // Detached because a thread blocked in read cannot be joined in good time. It keeps a reference
  // to the application, which therefore has to live as long as requests may arrive.
  std::thread([&app] {
    std::string pending;
    char buffer[4096];
    for (;;) {
      // A read returns whatever has arrived, not a line. With {"op":"ex in one read and it"} plus
      // a line break in the next, the first part waits in pending and one request is handled.
      ssize_t got = read(0, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // End of input and a read error both end the thread while the application runs on; an
      // unfinished last line is dropped.
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
      // The erase is the loop's step, so a line leaves the buffer only after it has been handled.
      // From "a\nb\nc" the loop takes "a", then "b", and keeps "c" for the next read.
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string line = pending.substr(0, end);
        // A bad line is reported and skipped, and the lines after it are still handled.
        json request = json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object())
          emit("error", {{"message", "a control line is not a JSON object"}, {"line", line}});
        else
          handle_control(app, request);
      }
    }
  }).detach();
}

// --- Assembly --------------------------------------------------------------

const char* window_event_name(shell::WindowEventKind kind) {
  // There is no default case, so a compiler can warn when a new kind lacks a name; the return
  // below is for a value outside the list.
  switch (kind) {
    case shell::WindowEventKind::CloseRequested: return "close_requested";
    case shell::WindowEventKind::Destroyed: return "destroyed";
    case shell::WindowEventKind::Focused: return "focused";
    case shell::WindowEventKind::Unfocused: return "unfocused";
    case shell::WindowEventKind::Resized: return "resized";
    case shell::WindowEventKind::Moved: return "moved";
    case shell::WindowEventKind::ThemeChanged: return "theme_changed";
  }
  return "unknown";
}

const char* run_event_name(shell::RunEventKind kind) {
  switch (kind) {
    case shell::RunEventKind::Ready: return "ready";
    case shell::RunEventKind::ExitRequested: return "exit_requested";
    case shell::RunEventKind::Exit: return "exit";
  }
  return "unknown";
}

// "plugins": {"window_state": {"flags", "skip_prefix"}, "oauth", "http",
// "shell", "notification", "opener", "single_instance"}, added in this order
// when present.
void add_plugins(shell::Builder& builder, const json& plugins) {
  // This entry takes an object of options: {} turns the plugin on with window_state_all, while a
  // boolean adds nothing, even true.
  if (auto found = plugins.find("window_state"); found != plugins.end() && !found->is_boolean()) {
    shell::WindowStateOptions options;
    options.flags = shell::WindowStateFlags{found->value("flags", shell::window_state_all)};
    std::string skip = found->value("skip_prefix", "");
    // The filter returns true for labels to keep, so those with the prefix are left out. It is not
    // installed for an empty prefix, because every label starts with the empty string and all
    // would be refused.
    if (!skip.empty()) options.label_filter = [skip](const std::string& label) { return !label.starts_with(skip); };
    builder.plugin(shell::window_state_plugin(std::move(options)));
  }
  auto on = [&plugins](const char* name) { return plugins.value(name, false); };
  if (on("oauth")) builder.plugin(std::make_unique<shell::OAuthPlugin>());
  if (on("http")) builder.plugin(std::make_unique<shell::HttpPlugin>());
  if (on("shell")) builder.plugin(std::make_unique<shell::ShellOpenPlugin>());
  if (on("notification")) builder.plugin(std::make_unique<shell::NotificationPlugin>());
  if (on("opener")) builder.plugin(std::make_unique<shell::OpenerPlugin>());
  if (on("single_instance"))
    builder.plugin(shell::single_instance_plugin([](shell::App&, std::vector<std::string> args, std::string cwd) {
      emit("second_instance", {{"args", args}, {"cwd", cwd}, {"on_gui_thread", shell::on_gui_thread()}});
    }));
}

// "runtime_capabilities": documents added once the loop runs; "windows":
// the windows built at set-up; "remove_tray": the id of a tray icon removed
// at set-up.
shell::Status setup(shell::App& app) {
  const json& config = settings().config;
  // The result is dropped, so an id that matches no tray icon does not stop the set-up.
  if (config.contains("remove_tray")) (void)app.remove_tray_by_id(config.value("remove_tray", ""));
  // Done before the windows are built, so that their pages start with these capabilities in place.
  // The first document that fails ends the set-up, and no window is made.
  for (const auto& document : config.value("runtime_capabilities", json::array())) {
    auto capability = shell::parse_capability(document.dump());
    if (!capability) return std::unexpected("runtime capability: " + capability.error());
    if (auto added = app.add_capability(*capability); !added) return std::unexpected("add_capability: " + added.error());
  }
  for (const auto& desc : config.value("windows", json::array())) {
    auto window = build_window(app, desc);
    if (!window) return std::unexpected(fmt::format("window {}: {}", desc.value("label", ""), window.error()));
  }
  // Started after the configured windows exist, so the first request can already find them by
  // label. "ready" follows, which makes it the line to wait for before sending requests.
  start_control_thread(app);
  emit("ready", {{"pid", static_cast<long>(getpid())}, {"args", settings().args}});
  return {};
}

int probe_main() {
  ProbeSettings& probe = settings();
  const char* path = std::getenv("SHELL_PROBE_CONFIG");
  // An unset variable gives an empty path; without the argument either, reading fails below and
  // the message names both ways to give one.
  std::string config_path = path ? path : "";
  // Only the first argument is looked at, and it wins over the environment. The 9 is the length of
  // "--config=", so "--config=/tmp/a.json" leaves "/tmp/a.json". It is then removed, so the "args"
  // reported with "ready" are the remaining ones.
  if (!probe.args.empty() && probe.args.front().starts_with("--config=")) {
    config_path = probe.args.front().substr(9);
    probe.args.erase(probe.args.begin());
  }
  auto config = read_config(config_path);
  if (!config) {
    std::fprintf(stderr, "shell_probe: %s (name it with $SHELL_PROBE_CONFIG or --config=PATH)\n",
                 config.error().c_str());
    // Status 2 stands for a configuration that cannot be used, and 1, further down, for an
    // application that cannot be built.
    return 2;
  }
  // Stored before anything is built, because the set-up and the window handlers read it through
  // settings() and not as a parameter.
  probe.config = std::move(*config);

  shell::Builder builder;
  add_plugins(builder, probe.config.value("plugins", json::object()));
  builder.on_page_load([](shell::Window& window, const shell::PageLoadEvent& event) {
    emit("page_load", {{"label", window.label()},
                       {"kind", event.kind == shell::PageLoadKind::Started ? "started" : "finished"},
                       {"url", event.url}});
  });
  builder.invoke_handler(handle_command);
  builder.setup(setup);
  builder.on_window_event([](shell::Window& window, shell::WindowEvent& event) {
    emit("window_event", {{"label", window.label()}, {"kind", window_event_name(event.kind)}});
  });
  auto app = builder.build(make_context(probe.config));
  if (!app) {
    // Reported twice on purpose: as an event for the program that reads standard output, and as
    // plain text on standard error for a person.
    emit("error", {{"message", "build failed: " + app.error()}});
    std::fprintf(stderr, "shell_probe: building the application failed: %s\n", app.error().c_str());
    return 1;
  }
  // The first thing the event loop does: shows when the loop runs, set-up or not.
  shell::queue_on_gui([] { emit("loop_running", {}); });
  (*app)->run([](shell::App&, const shell::RunEvent& event) {
    json fields{{"kind", run_event_name(event.kind)}};
    // The key is left out when the event has no exit code, so a missing "code" differs from a code
    // of 0.
    if (event.exit_code) fields["code"] = *event.exit_code;
    emit("run_event", fields);
  });
  std::unreachable();  // run ends the process
}

}  // namespace

int main(int argc, char** argv) {
  // Stored before the process starts, since probe_main takes no parameters and finds the arguments
  // in settings().
  settings().args.assign(argv + 1, argv + argc);
  return shell::start_process(probe_main);
}
