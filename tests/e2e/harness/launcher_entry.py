"""The launcher-entry "Update" signals a program sends on a session bus,
watched from a thread of its own."""
import threading

import pytest
from gi.repository import Gio, GLib


class LauncherEntryWatcher:
    """The launcher-entry "Update" signals on the session bus, as
    (application URI, count, count visible), from a thread of its own."""

    def __init__(self, address=None):
        # The test's session bus unless another is named.
        self._address = address or Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.updates = []
        self._lock = threading.Lock()
        self._ready = threading.Event()
        self._loop = None
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        assert self._ready.wait(10), "the signal watcher did not start"

    def _run(self):
        context = GLib.MainContext.new()
        context.push_thread_default()
        bus = Gio.DBusConnection.new_for_address_sync(
            self._address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                             Gio.DBusSignalFlags.NONE, self._on_update)
        # A round trip: the match rule is in place once the bus has answered.
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
                      None, None, Gio.DBusCallFlags.NONE, -1, None)
        self._loop = GLib.MainLoop.new(context, False)
        self._ready.set()
        self._loop.run()
        bus.close_sync(None)

    def _on_update(self, _bus, _sender, _path, _interface, _signal, parameters):
        app_uri, properties = parameters.unpack()
        with self._lock:
            self.updates.append((app_uri, properties.get("count"), properties.get("count-visible")))

    def seen(self):
        with self._lock:
            return list(self.updates)

    def stop(self):
        self._loop.quit()
        self._thread.join(5)


@pytest.fixture
def launcher_entry():
    watcher = LauncherEntryWatcher()
    yield watcher
    watcher.stop()
