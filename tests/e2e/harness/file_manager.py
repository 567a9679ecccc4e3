"""org.freedesktop.FileManager1 mocked on the session bus, for the tests that
reveal a download in its folder."""
import subprocess

import dbus
import pytest
from dbusmock import DBusTestCase, MOCK_IFACE

from harness.mocked_service import MockedService


class FileManager(MockedService):
    """org.freedesktop.FileManager1 mocked on the session bus, recording its
    ShowItems calls."""

    def __init__(self):
        self.proc = DBusTestCase.spawn_server("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                              "org.freedesktop.FileManager1", stdout=subprocess.DEVNULL)
        # The bus the test's environment names (a test's own bus included),
        # which dbus.SessionBus() would not follow.
        obj = DBusTestCase.get_dbus().get_object("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1")
        self._mock = dbus.Interface(obj, MOCK_IFACE)
        self._mock.AddMethod("org.freedesktop.FileManager1", "ShowItems", "ass", "", "")

    def shown(self):
        return [[str(uri) for uri in args[0]] for _ts, method, args in self._mock.GetCalls() if method == "ShowItems"]


@pytest.fixture
def file_manager():
    manager = FileManager()
    yield manager
    manager.stop()
