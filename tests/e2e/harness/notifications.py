"""The desktop notification service, mocked with python3-dbusmock's
notification_daemon template on the session bus: the calls it received, and
the reports a server sends of its own accord (ActionInvoked,
NotificationClosed), sent from the mock's own connection as a real server's
come from its connection."""
import subprocess

import dbus
from dbusmock import DBusTestCase, MOCK_IFACE

from harness.mocked_service import MockedService
from harness.waiting import HANG, wait_until


INTERFACE = "org.freedesktop.Notifications"

# GetCapabilities of a server that shows action buttons or takes a click on
# the notification as its "default" action.
WITH_ACTIONS = "actions body body-markup icon-static"


class NotificationDaemon(MockedService):
    """`capabilities`: what GetCapabilities answers, a space-separated list;
    the template's own list (which has no "actions") when None."""

    def __init__(self, capabilities=None):
        parameters = {} if capabilities is None else {"capabilities": capabilities}
        self.proc, self._obj = DBusTestCase.spawn_server_template(
            "notification_daemon", parameters, stdout=subprocess.DEVNULL)
        self._cleared = False

    def clear(self):
        self._obj.ClearCalls(dbus_interface=MOCK_IFACE)
        self._cleared = True

    def notification_id(self, summary):
        """The id the mock answered to the Notify call titled `summary` (the
        latest such one). The template counts ids from 1 in the order of the
        calls, so it is known only while the log holds every call."""
        assert not self._cleared, "the ids of a mock whose call log was emptied are not known"
        found = None
        next_id = 1
        for n in self.notifications():
            if n["replaces_id"]:
                given = n["replaces_id"]
            else:
                given, next_id = next_id, next_id + 1
            if n["summary"] == summary:
                found = given
        assert found is not None, f"no Notify call titled {summary!r}: {self.notifications()}"
        return found

    def invoke_action(self, summary, action="default"):
        """What a server sends when the user picks `action` of the
        notification titled `summary`: ActionInvoked, then NotificationClosed
        as dismissed by the user (reason 2)."""
        notification = self.notification_id(summary)
        self._obj.EmitSignal(INTERFACE, "ActionInvoked", "us", [dbus.UInt32(notification), action],
                             dbus_interface=MOCK_IFACE)
        self._obj.EmitSignal(INTERFACE, "NotificationClosed", "uu", [dbus.UInt32(notification), dbus.UInt32(2)],
                             dbus_interface=MOCK_IFACE)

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
