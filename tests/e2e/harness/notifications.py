"""The desktop notification service, mocked with python3-dbusmock's
notification_daemon template on the session bus."""
import subprocess

import dbus
from dbusmock import DBusTestCase, MOCK_IFACE

from harness.mocked_service import MockedService
from harness.waiting import HANG, wait_until


class NotificationDaemon(MockedService):
    def __init__(self):
        self.proc, self._obj = DBusTestCase.spawn_server_template(
            "notification_daemon", {}, stdout=subprocess.DEVNULL)

    def clear(self):
        self._obj.ClearCalls(dbus_interface=MOCK_IFACE)

    def notifications(self):
        """Every Notify call received, oldest first, as dicts."""
        calls = self._obj.GetCalls(dbus_interface=MOCK_IFACE)
        return [_notify_fields(args) for _ts, method, args in calls if method == "Notify"]

    def calls(self, method):
        """The arguments of every `method` call received, oldest first."""
        calls = self._obj.GetCalls(dbus_interface=MOCK_IFACE)
        return [[_plain(a) for a in args] for _ts, name, args in calls if name == method]

    def wait_notification(self, predicate=lambda n: True, timeout=HANG):
        def find():
            return next((n for n in self.notifications() if predicate(n)), None)
        return wait_until(find, timeout, "a Notify call on the mocked notification daemon",
                          details=lambda: f"Notify calls so far: {self.notifications()}")


def _notify_fields(args):
    app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = args
    return {
        "app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
        "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
        "hints": {str(k): _plain(v) for k, v in hints.items()}, "timeout": int(timeout),
    }


def _plain(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, (dbus.Array, list)):
        return [_plain(v) for v in value]
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(_plain(v) for v in value)
    return value
