"""A python3-dbusmock template: the desktop tray's StatusNotifierWatcher on the
session bus. Like a real watcher it keeps each item as the registering
connection's unique name followed by the item's object path, since a program
may hold several connections to the bus and only the registering one serves
the item."""
import dbus

BUS_NAME = "org.kde.StatusNotifierWatcher"
MAIN_OBJ = "/StatusNotifierWatcher"
MAIN_IFACE = "org.kde.StatusNotifierWatcher"
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {
        "IsStatusNotifierHostRegistered": True,
        "ProtocolVersion": dbus.Int32(0),
        "RegisteredStatusNotifierItems": dbus.Array([], signature="s"),
    })


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="", sender_keyword="sender")
def RegisterStatusNotifierItem(self, service, sender=None):
    # An item names either its object path or a bus name of its own.
    item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
    self.props[MAIN_IFACE]["RegisteredStatusNotifierItems"].append(dbus.String(item))
    self.EmitSignal(MAIN_IFACE, "StatusNotifierItemRegistered", "s", [item])


@dbus.service.method(MAIN_IFACE, in_signature="s", out_signature="")
def RegisterStatusNotifierHost(self, _service):
    pass
