#include "shell/session_bus.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"

namespace shell {

namespace {

constexpr const char* connection_lost = "no session bus: the connection to it was lost";

// Touched on the GUI thread only: every entry point carries itself there.
struct SessionBus {
  // GLib's shared one (or one of this module's own, when GLib's can only
  // hand out the one that was lost), one reference held; null before the
  // first use and once it has closed.
  GDBusConnection* connection = nullptr;
  gulong closed_handler = 0;
  bool connecting = false;
  std::vector<std::function<void(BusConnection)>> waiting;
};

SessionBus& session_bus() {
  // Never destroyed: answers may still arrive while the process ends.
  static auto* bus = new SessionBus;
  return *bus;
}

// Lets go of a connection that has closed. GLib hands its shared connection
// to every g_bus_get for as long as anyone holds it, closed or not, so only
// once it is let go does the next use connect to the bus anew.
void forget(GDBusConnection* gone) {
  SessionBus& bus = session_bus();
  if (bus.connection != gone) return;
  g_signal_handler_disconnect(bus.connection, bus.closed_handler);
  g_object_unref(bus.connection);
  bus.connection = nullptr;
  bus.closed_handler = 0;
}

void on_closed(GDBusConnection* connection, gboolean, GError*, gpointer) {
  // Emitted in the context of whoever made the shared connection, which
  // need not be the GUI thread. The reference keeps the address from naming
  // a later connection before this runs.
  std::shared_ptr<GDBusConnection> held(G_DBUS_CONNECTION(g_object_ref(connection)), g_object_unref);
  queue_on_gui([held] { forget(held.get()); });
}

// Hands `connection` (owned; null: failed with `raw_error`) to the uses
// waiting for it.
void connected(GDBusConnection* connection, GError* raw_error) {
  SessionBus& bus = session_bus();
  bus.connecting = false;
  auto waiting = std::exchange(bus.waiting, {});
  if (!connection) {
    // Not kept: the next use tries again, as a bus may appear later.
    const std::string error = "no session bus: " + take_error_text(raw_error);
    for (auto& use : waiting) use(std::unexpected(error));
    return;
  }
  if (bus.connection) forget(bus.connection);
  bus.connection = connection;
  bus.closed_handler = g_signal_connect(connection, "closed", G_CALLBACK(on_closed), nullptr);
  for (auto& use : waiting) use(connection);
}

void on_connected_privately(GObject*, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  auto* connection = static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &raw_error));
  connected(connection, raw_error);
}

// A connection of this module's own. Finding the bus's address may start a
// bus (X11's autolaunch), so both steps run on a worker thread.
void connect_privately() {
  GTask* task = g_task_new(nullptr, nullptr, on_connected_privately, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer, GCancellable*) {
    auto connection = connect_session_bus_privately();
    if (connection)
      g_task_return_pointer(running, connection->release(), g_object_unref);
    else
      g_task_return_new_error(running, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", connection.error().c_str());
  });
  g_object_unref(task);
}

void on_connected(GObject*, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  GDBusConnection* connection = g_bus_get_finish(result, &raw_error);
  if (connection) {
    // GLib's shared connection raises SIGTERM on the whole process when the
    // bus goes away. Every part of the process that takes it from g_bus_get
    // shares this one, so from now on losing the bus costs each of them only
    // what needs it.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    if (g_dbus_connection_is_closed(connection)) {
      // Another part of the process still holds the one that was lost (a
      // tray library may, for its whole run), so GLib hands out that one.
      g_object_unref(connection);
      return connect_privately();
    }
  }
  connected(connection, raw_error);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(BusReply)>> answered(static_cast<std::function<void(BusReply)>*>(data));
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw_error);
  if (!reply)
    (*answered)(std::unexpected(take_error_text(raw_error)));
  else
    (*answered)(VariantHolder(reply));
}

struct Send {
  GObjectHolder<GDBusConnection> bus;
  BusMethod method;
  std::function<GVariant*()> parameters;
  std::function<void(Status)> sent;
  std::function<void(BusReply)> answered;
};

// The largest message the D-Bus protocol carries, header included. The bus
// daemon answers a larger one by dropping the connection, which every call
// of the process shares, so such a call is refused instead.
constexpr gsize max_message_size = gsize{128} << 20;
// Room for the header: names, path, signature and serial.
constexpr gsize header_allowance = gsize{64} << 10;

void send_call(gpointer data, gpointer) {
  std::unique_ptr<Send> send(static_cast<Send*>(data));
  // The bus went away while the call waited its turn: it cannot leave.
  if (g_dbus_connection_is_closed(send->bus.get())) {
    if (send->sent)
      queue_on_gui([sent = std::move(send->sent)] { sent(std::unexpected(std::string(connection_lost))); });
    return;
  }
  GVariant* made = send->parameters ? send->parameters() : nullptr;
  VariantHolder arguments(made ? g_variant_ref_sink(made) : nullptr);
  if (arguments && g_variant_get_size(arguments.get()) > max_message_size - header_allowance) {
    if (send->sent) {
      queue_on_gui([sent = std::move(send->sent), size = g_variant_get_size(arguments.get())] {
        sent(std::unexpected(fmt::format("the call's {} bytes of arguments make it larger than a D-Bus message may be "
                                         "({} bytes)",
                                         size, max_message_size)));
      });
    }
    return;
  }
  // Without a callback GDBus asks for no reply at all. This thread has no
  // main context of its own, so the reply is dispatched on the default one,
  // the GUI thread's.
  GAsyncReadyCallback callback = send->answered ? on_reply : nullptr;
  auto* pending = send->answered ? new std::function<void(BusReply)>(std::move(send->answered)) : nullptr;
  g_dbus_connection_call(send->bus.get(), send->method.bus_name.c_str(), send->method.object_path.c_str(),
                         send->method.interface_name.c_str(), send->method.method.c_str(), arguments.get(),
                         send->method.reply_type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, callback, pending);
  if (send->sent) queue_on_gui([sent = std::move(send->sent)] { sent({}); });
}

// One thread of its own (never one shared with other pools, which could
// leave a main context pushed), so calls leave in the order they were made.
GThreadPool* sender() {
  static GThreadPool* pool = g_thread_pool_new(send_call, nullptr, 1, TRUE, nullptr);
  return pool;
}

// Taken from a possibly floating value, released with the last copy.
std::shared_ptr<GVariant> hold(GVariant* value) {
  return std::shared_ptr<GVariant>(value ? g_variant_ref_sink(value) : nullptr, [](GVariant* held) {
    if (held) g_variant_unref(held);
  });
}

}  // namespace

std::expected<GObjectHolder<GDBusConnection>, std::string> connect_session_bus_privately() {
  GError* raw_error = nullptr;
  GText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GDBusConnection* connection =
      address ? g_dbus_connection_new_for_address_sync(
                    address.get(),
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, &raw_error)
              : nullptr;
  if (!connection) return std::unexpected(take_error_text(raw_error));
  return adopt_ref(connection);
}

void with_session_bus(std::function<void(BusConnection)> use) {
  on_gui([use = std::move(use)]() mutable {
    SessionBus& bus = session_bus();
    if (bus.connection && !g_dbus_connection_is_closed(bus.connection)) {
      use(bus.connection);
      return;
    }
    // Closed before its signal has come through.
    if (bus.connection) forget(bus.connection);
    bus.waiting.push_back(std::move(use));
    if (bus.connecting) return;
    bus.connecting = true;
    // Answered in the GUI thread's context, the thread-default one here.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_connected, nullptr);
  });
}

void call_session_bus(BusMethod method, std::function<GVariant*()> parameters, std::function<void(Status)> sent,
                      std::function<void(BusReply)> answered) {
  with_session_bus([method = std::move(method), parameters = std::move(parameters), sent = std::move(sent),
                    answered = std::move(answered)](BusConnection bus) mutable {
    if (!bus) {
      if (sent) sent(std::unexpected(bus.error()));
      return;
    }
    g_thread_pool_push(sender(),
                       new Send{GObjectHolder<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(*bus))), std::move(method),
                                std::move(parameters), std::move(sent), std::move(answered)},
                       nullptr);
  });
}

void emit_session_signal(std::string object_path, std::string interface_name, std::string signal,
                         GVariant* parameters, std::function<void(std::string)> failed) {
  with_session_bus([object_path = std::move(object_path), interface_name = std::move(interface_name),
                    signal = std::move(signal), arguments = hold(parameters),
                    failed = std::move(failed)](BusConnection bus) {
    if (!bus) {
      if (failed) failed(bus.error());
      return;
    }
    GError* raw_error = nullptr;
    if (!g_dbus_connection_emit_signal(*bus, nullptr, object_path.c_str(), interface_name.c_str(), signal.c_str(),
                                       arguments.get(), &raw_error)) {
      const std::string error = take_error_text(raw_error);
      if (failed) failed(error);
      return;
    }
    // Pushed out now rather than when the connection's worker next writes,
    // without waiting for it.
    g_dbus_connection_flush(*bus, nullptr, nullptr, nullptr);
  });
}

}  // namespace shell
