"""A real notification server for the tests that need what a desktop runs
rather than a mock: dunst on a session bus of the test's own
(harness/private_bus.py), with its configuration in the test's folder. The
bus knows no service files, so nothing is started on demand: without dunst it
has no notification server at all."""
import json
import os
import subprocess
from pathlib import Path

from harness.notification_servers import ShownOnScreen
from harness.waiting import HANG, wait_until

# Notifications stay until closed, and closed ones stay in the history for
# the test to read. A click on a notification is its default action (dunst's
# own default for the left button only closes it).
DUNST_CONFIG = """[global]
    timeout = 0
    idle_threshold = 0
    history_length = 100
    sticky_history = yes
    show_indicators = no
    mouse_left_click = do_action, close_current
"""


class Dunst(ShownOnScreen):
    """dunst serving org.freedesktop.Notifications on `bus`. It draws all its
    notifications in one window."""

    name = "dunst"

    def __init__(self, bus, folder):
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        self.config = folder / "dunstrc"
        self.config.write_text(DUNST_CONFIG)
        self.env = {**os.environ, **bus.env()}
        self.log_path = folder / "dunst.log"
        self._log = self.log_path.open("wb")
        self.proc = subprocess.Popen(["dunst", "-conf", str(self.config)], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT)
        wait_until(lambda: self._ctl("is-paused").returncode == 0 or self.proc.poll() is not None, HANG,
                   "dunst to take the notification service name", details=self.log)
        if self.proc.poll() is not None:
            raise RuntimeError("dunst did not start: " + self.log())

    def _ctl(self, *argv):
        return subprocess.run(["dunstctl", *argv], env=self.env, capture_output=True, text=True, timeout=HANG)

    def log(self):
        return self.log_path.read_text(errors="replace")

    def displayed(self):
        """How many notifications dunst shows now."""
        result = self._ctl("count", "displayed")
        return int(result.stdout) if result.returncode == 0 else 0

    def wait_displayed(self, count=1, timeout=HANG):
        wait_until(lambda: self.displayed() >= count, timeout, f"{count} notification(s) shown by dunst",
                   details=self.log)

    def action(self, position=0):
        """What a click on the notification at `position` does: its default
        action."""
        result = self._ctl("action", str(position))
        assert result.returncode == 0, result.stderr

    def windows(self):
        # dunst does not name its process on its window; a test runs one.
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^dunst$"],
                                capture_output=True, text=True, timeout=HANG)
        return [int(w) for w in result.stdout.split()]

    def invoke_default(self, colour):
        """Clicks the notification with an icon of `colour`."""
        window, (x, y) = self.shows(colour)
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                       check=True, timeout=HANG)
        self.wait_not_shown(colour)

    def close_all(self):
        self._ctl("close-all")

    def history(self):
        """The notifications dunst closed, newest first, as dicts of their
        fields (summary, body, appname, icon_path, default_action_name, id...)."""
        result = self._ctl("history")
        assert result.returncode == 0, result.stderr
        entries = json.loads(result.stdout)["data"][0]
        return [{key: field["data"] for key, field in entry.items()} for entry in entries]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self._log.close()
