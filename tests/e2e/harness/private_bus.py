"""A session bus of a test's own: a dbus-daemon on a socket in the test's
folder that the test can kill and start again at the same address, as a
desktop session's bus may go away and come back. It starts no service on
demand, so a name nobody owns stays unowned (the test's shared bus would
start Thunar or dunst for their names)."""
import os
import signal
import subprocess
from contextlib import contextmanager
from pathlib import Path

import pytest

from harness.waiting import HANG, wait_until

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateBus:
    def __init__(self, folder):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        self.socket = folder / "bus"
        self.config = folder / "bus.conf"
        self.config.write_text(CONFIG.format(socket=self.socket))
        # Without the daemon's guid, so that it stays the same address when
        # another daemon takes the socket.
        self.address = f"unix:path={self.socket}"
        self.proc = None

    def start(self):
        if self.socket.exists():
            self.socket.unlink()
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={self.config}", "--nofork", "--print-address"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # It prints its address once it listens.
        line = self.proc.stdout.readline()
        assert line, "dbus-daemon did not start"
        return self

    def kill(self):
        """Ends the daemon at once, as a crash would."""
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(10)
        self.proc.stdout.close()

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.kill()

    @contextmanager
    def as_session_bus(self):
        """Within the block, the test's own D-Bus clients (python3-dbusmock
        services started then, and their proxies) use this bus."""
        saved = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        try:
            yield
        finally:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = saved

    def env(self):
        """The variables that point a program at this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}


@pytest.fixture
def private_bus(tmp_path):
    bus = PrivateBus(tmp_path / "private-bus").start()
    yield bus
    bus.stop()


def wait_name_owned(address, name, timeout=HANG, details=None):
    """Waits until `name` has an owner on the bus at `address`."""
    def owned():
        result = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                                 "--object-path", "/org/freedesktop/DBus", "--method",
                                 "org.freedesktop.DBus.NameHasOwner", name],
                                capture_output=True, text=True, timeout=HANG)
        return "true" in result.stdout
    wait_until(owned, timeout, f"an owner of {name} on {address}", interval=0.1, details=details)
