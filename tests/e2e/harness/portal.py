"""The desktop portal's Settings interface, mocked with python3-dbusmock on
the session bus: the appearance namespace's "color-scheme" through ReadOne
and the older Read, and its SettingChanged signal."""
import subprocess

import dbus
from dbusmock import DBusTestCase, MOCK_IFACE

from harness.mocked_service import MockedService

BUS_NAME = "org.freedesktop.portal.Desktop"
OBJECT_PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"

# The value lives in a property of the mock so that the methods' code can
# read it; "OnlyRead" makes ReadOne fail as on portals that lack it.
_READ_ONE = """
if self.props[%(iface)r]["OnlyRead"]:
    raise dbus.exceptions.DBusException("no ReadOne", name="org.freedesktop.DBus.Error.UnknownMethod")
if (args[0], args[1]) != (%(ns)r, "color-scheme"):
    raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
ret = dbus.UInt32(self.props[%(iface)r]["ColorScheme"], variant_level=1)
""" % {"iface": SETTINGS, "ns": APPEARANCE}
_READ = """
if (args[0], args[1]) != (%(ns)r, "color-scheme"):
    raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
ret = dbus.UInt32(self.props[%(iface)r]["ColorScheme"], variant_level=2)
""" % {"iface": SETTINGS, "ns": APPEARANCE}


class PortalSettings(MockedService):
    def __init__(self):
        self.proc = DBusTestCase.spawn_server(BUS_NAME, OBJECT_PATH, SETTINGS, stdout=subprocess.DEVNULL)
        bus = dbus.SessionBus()
        self._obj = bus.get_object(BUS_NAME, OBJECT_PATH)
        mock = dbus.Interface(self._obj, MOCK_IFACE)
        mock.AddProperties(SETTINGS, {"ColorScheme": dbus.UInt32(0), "OnlyRead": False, "version": dbus.UInt32(2)})
        mock.AddMethod(SETTINGS, "ReadOne", "ss", "v", _READ_ONE)
        mock.AddMethod(SETTINGS, "Read", "ss", "v", _READ)
        self._mock = mock

    def reset(self, scheme=0, only_read=False):
        """The value a program reads at start, and whether ReadOne works."""
        props = dbus.Interface(self._obj, dbus.PROPERTIES_IFACE)
        props.Set(SETTINGS, "ColorScheme", dbus.UInt32(scheme))
        props.Set(SETTINGS, "OnlyRead", only_read)
        self._mock.ClearCalls()

    def change(self, scheme, namespace=APPEARANCE, key="color-scheme"):
        """Changes the setting and sends SettingChanged, as the portal does."""
        if (namespace, key) == (APPEARANCE, "color-scheme"):
            dbus.Interface(self._obj, dbus.PROPERTIES_IFACE).Set(SETTINGS, "ColorScheme", dbus.UInt32(scheme))
        self._mock.EmitSignal(SETTINGS, "SettingChanged", "ssv",
                              [namespace, key, dbus.UInt32(scheme, variant_level=1)])

    def calls(self):
        """The names of the methods called, oldest first."""
        return [str(method) for _ts, method, _args in self._mock.GetCalls()]
