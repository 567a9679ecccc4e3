#include "shell/plugins/instance_bus.h"

#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"

namespace shell {

namespace {

// The object lives under the application's own bus name, so these need not
// be unique across applications.
constexpr const char* object_path = "/shell/SingleInstance";
constexpr const char* interface_name = "shell.SingleInstance";
constexpr const char* introspection_xml =
    "<node>"
    "  <interface name='shell.SingleInstance'>"
    "    <method name='Launch'>"
    "      <arg type='aay' name='arguments' direction='in'/>"
    "      <arg type='ay' name='working_directory' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// RequestName's flag and answers (the bus daemon's own numbers).
constexpr guint32 do_not_queue = 4;
constexpr guint32 primary_owner = 1;
constexpr guint32 name_exists = 3;
constexpr guint32 already_owner = 4;

constexpr int forward_timeout_ms = 10'000;

GDBusInterfaceInfo* interface_info() {
  // Parsed once; the description is constant and lives as long as the process.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml, nullptr);
  if (!node || !node->interfaces || !node->interfaces[0]) std::abort();
  return node->interfaces[0];
}

// Arguments need not be UTF-8, so they travel as byte arrays.
GVariant* bytes_value(const std::string& bytes) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

std::string bytes_of(GVariant* value) {
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_variant_get_fixed_array(value, &length, 1));
  return data ? std::string(data, length) : std::string();
}

std::string child_bytes(GVariant* container, gsize index) {
  VariantHolder child(g_variant_get_child_value(container, index));
  return bytes_of(child.get());
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

Launch current_launch() {
  Launch launch;
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    launch.args.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  GText cwd(g_get_current_dir());
  launch.cwd = cwd.get();
  return launch;
}

InstanceListener::InstanceListener(GDBusConnection* bus, std::string name, std::function<void(Launch)> on_launch)
    : bus_(retain_ref(bus)),
      name_(std::move(name)),
      on_launch_(std::move(on_launch)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_.get(), FALSE)) {}

InstanceListener::~InstanceListener() {
  if (thread_.joinable()) {
    // An idle source rather than g_main_loop_quit: a quit that came before
    // the loop started running would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, quit_loop, loop_.get(), nullptr);
    g_source_attach(quit, context_.get());
    g_source_unref(quit);
    thread_.join();
  }
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_.get(), registration_);
  if (!owns_name_) return;
  GVariant* release = g_variant_new("(s)", name_.c_str());
  if (on_gui_thread()) {
    // The GUI thread never waits for the bus: the name is given back when the
    // daemon gets to it.
    g_dbus_connection_call(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", release, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return;
  }
  VariantHolder reply(g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", release, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

std::expected<std::unique_ptr<InstanceListener>, std::string> InstanceListener::claim(
    GDBusConnection* bus, const std::string& name, std::function<void(Launch)> on_launch) {
  // It waits for the bus daemon, which may be slow: never on the GUI thread.
  if (on_gui_thread()) return std::unexpected(std::string("asking for the name must not wait on the GUI thread"));
  if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str()))
    return std::unexpected(fmt::format("\"{}\" is not a bus name", name));

  std::unique_ptr<InstanceListener> listener(new InstanceListener(bus, name, std::move(on_launch)));
  // The object is served before the name is taken, so that a launch that
  // sees the name always finds the object behind it.
  if (auto served = listener->serve(); !served) return std::unexpected(served.error());
  listener->thread_ = std::thread([self = listener.get()] { self->run(); });

  GError* error = nullptr;
  VariantHolder reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), do_not_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error));
  if (!reply) return std::unexpected(fmt::format("cannot ask for the name {}: {}", name, take_error_text(error)));
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  if (answer == primary_owner || answer == already_owner) {
    listener->owns_name_ = true;
    return listener;
  }
  if (answer == name_exists) return std::unique_ptr<InstanceListener>();
  return std::unexpected(fmt::format("unexpected answer {} when asking for the name {}", answer, name));
}

Status InstanceListener::serve() {
  // Calls to an object are dispatched in the context that was the thread's
  // default when it was registered: the listener's own, which its thread
  // runs. Registering is local to this process; nothing waits for the thread.
  g_main_context_push_thread_default(context_.get());
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(bus_.get(), object_path, interface_info(), &vtable, this,
                                                    nullptr, &error);
  g_main_context_pop_thread_default(context_.get());
  if (registration_ == 0) return std::unexpected(fmt::format("cannot serve launches: {}", take_error_text(error)));
  return {};
}

void InstanceListener::run() {
  g_main_context_push_thread_default(context_.get());
  g_main_loop_run(loop_.get());
  g_main_context_pop_thread_default(context_.get());
}

void InstanceListener::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, void* self) {
  // The bus has already checked the call against the interface description,
  // arguments included; and only processes of this user reach a session bus.
  if (g_strcmp0(method, "Launch") != 0) {
    g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "unknown method");
    return;
  }
  Launch launch;
  VariantHolder args(g_variant_get_child_value(parameters, 0));
  for (gsize i = 0, n = g_variant_n_children(args.get()); i < n; ++i) launch.args.push_back(child_bytes(args.get(), i));
  launch.cwd = child_bytes(parameters, 1);
  // Answer first: the launching process exits on the answer and need not
  // wait for what this one does with it.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  static_cast<InstanceListener*>(self)->on_launch_(std::move(launch));
}

std::expected<void, ForwardFailure> forward_launch(GDBusConnection* bus, const std::string& name, const Launch& launch) {
  // The running instance may hang for the whole timeout: never on the GUI thread.
  if (on_gui_thread())
    return std::unexpected(ForwardFailure{"handing a launch over must not wait on the GUI thread", false});
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("aay"));
  for (const auto& arg : launch.args) g_variant_builder_add_value(&args, bytes_value(arg));
  GVariant* parameters = g_variant_new("(@aay@ay)", g_variant_builder_end(&args), bytes_value(launch.cwd));
  GError* error = nullptr;
  VariantHolder reply(g_dbus_connection_call_sync(bus, name.c_str(), object_path, interface_name, "Launch",
                                                  parameters, G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  forward_timeout_ms, nullptr, &error));
  if (reply) return {};
  // The owner that left (or had not yet served its object) answers at once;
  // one that hangs leaves the call to its timeout.
  const bool gone = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                    g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
  return std::unexpected(ForwardFailure{take_error_text(error), gone});
}

}  // namespace shell
