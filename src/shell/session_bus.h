#pragma once
// The process's connection to the D-Bus session bus, and calls over it that
// never wait: a desktop service that is slow or hung must not hold up the
// GUI thread, so every answer comes back to a callback on the GUI thread.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "shell/gobject_holder.h"
#include "shell/types.h"

namespace shell {

// A method on the session bus.
struct BusMethod {
  std::string bus_name;
  std::string object_path;
  std::string interface_name;
  std::string method;
  const GVariantType* reply_type = nullptr;  // null: any reply is taken
};

using BusConnection = std::expected<GDBusConnection*, std::string>;
using BusReply = std::expected<VariantHolder, std::string>;

// Hands the session-bus connection to `use` on the GUI thread: at once when
// it is connected, else once connecting (which never blocks) has ended. The
// error is "no session bus: …". From any thread.
//
// The bus may go away while the process runs; that never ends the process.
// Calls under way then fail, and the next use connects anew, to a bus that
// may have come back at the same address. So a later use may be handed
// another connection than an earlier one: what is bound to a connection (a
// signal subscription, an exported object) must be made again on the new one.
void with_session_bus(std::function<void(BusConnection)> use);

// A new connection to the session bus of the caller's own, not GLib's shared
// one (which ends the process when the bus goes away). Finding the bus's
// address may start one (X11's autolaunch) and connecting waits for the
// daemon: never on the GUI thread. The error is the bus's or GLib's message.
std::expected<GObjectHolder<GDBusConnection>, std::string> connect_session_bus_privately();

// Calls `method` with the value `parameters` makes (floating or owned; it is
// taken). From any thread; both callbacks run on the GUI thread. The value is
// made and the call marshalled on a thread of their own, one call after
// another in the order they were made, so a large argument costs the GUI
// thread nothing. `parameters` may be empty, or make null, for a call
// without arguments. `sent` (may be empty) runs once: when the call is on its
// way, or with the error that kept it from the bus (no session bus, or a call
// larger than the 128 MiB a D-Bus message may be). `answered` (may be empty:
// no reply is asked for) runs once when the call was sent, with the reply or
// the error the service or the bus gave (the bus's own timeout for a service
// that never answers).
void call_session_bus(BusMethod method, std::function<GVariant*()> parameters, std::function<void(Status)> sent,
                      std::function<void(BusReply)> answered);

// Emits `signal` from `object_path` to every listener, with `parameters`
// (taken; may be floating). From any thread; nothing waits for it to leave.
// A failure, the session bus's included, goes to `failed` (may be empty) on
// the GUI thread.
void emit_session_signal(std::string object_path, std::string interface_name, std::string signal,
                         GVariant* parameters, std::function<void(std::string)> failed = {});

}  // namespace shell
