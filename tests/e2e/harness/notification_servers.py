"""Real notification servers besides dunst (harness/dunst.py), each on a
session bus of the test's own (harness/private_bus.py) and on the test's
display, configured from the test's folder, and what they show read from the
screen:

- `XfceNotifyd`: xfce4-notifyd 0.7.3, Debian 12's Xfce. It reads its settings
  from xfconf, so the harness starts xfconfd on the same bus with its channel
  file under the test's own XDG_CONFIG_HOME: no user session is needed.
  Every notification is a window of its own; an action with a label is a
  button below the text, an action with an empty label is not shown at all,
  and a click elsewhere on the notification only dismisses it.
- `GnomeNotificationDaemon`: notification-daemon 3.20, GNOME's stand-alone
  server, which has no settings. It shows one notification at a time, the
  oldest first, the ones after it coming up as the shown one is closed; a
  click on the notification is its "default" action; and it lets one go 5 s
  after the pointer last moved over it, so the harness keeps the pointer
  moving there, as over a notification being read.

Which notification is which is told by its icon: a test gives each of its
notifications an icon of a colour of its own and finds that colour on the
screen (`shows`, `spot`), which also shows that the icon reached the server
and was drawn."""
import os
import subprocess
import threading
from pathlib import Path

from harness.waiting import HANG, wait_until

BUS_NAME = "org.freedesktop.Notifications"

# Colour distance within which a screen pixel counts as the icon's colour.
TOLERANCE = 24
# Pixels of the icon's colour that make it shown: a 48 px icon drawn down to
# 32 px still has over a thousand.
ICON_PIXELS = 600


def _xdotool(*argv):
    return subprocess.run(["xdotool", *argv], capture_output=True, text=True, timeout=HANG)


def _grab(window, area=None):
    """The pixels of `window` (of `area`, (x, y, width, height) in it) as they
    are on the screen now, a GdkPixbuf; None when the window is gone. A
    notification window may go away at any moment: the X errors that reading
    a window gone brings are caught, not left to end the test's process."""
    import gi
    gi.require_version("Gdk", "3.0")
    gi.require_version("GdkX11", "3.0")
    from gi.repository import Gdk, GdkX11
    display = Gdk.Display.get_default() or Gdk.Display.open(os.environ["DISPLAY"])
    display.error_trap_push()
    try:
        try:
            foreign = GdkX11.X11Window.foreign_new_for_display(display, int(window))
        except TypeError:
            return None
        if not foreign:
            return None
        x, y, width, height = area or (0, 0, foreign.get_width(), foreign.get_height())
        return Gdk.pixbuf_get_from_window(foreign, x, y, width, height)
    finally:
        display.sync()
        display.error_trap_pop_ignored()


def pixel(window, x, y):
    """(red, green, blue) at (x, y) of `window`, or None when it is gone."""
    image = _grab(window, (x, y, 1, 1))
    return tuple(image.get_pixels()[:3]) if image else None


def colour_area(window, colour):
    """Where `colour` is in `window` as it is on the screen now: (pixels,
    (x, y) of their middle in the window), (0, None) when nowhere or when the
    window is gone."""
    image = _grab(window)
    if image is None:
        return 0, None
    data, stride, channels = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    red, green, blue = colour
    xs, ys = [], []
    for y in range(image.get_height()):
        row = y * stride
        for x in range(image.get_width()):
            at = row + x * channels
            if (abs(data[at] - red) <= TOLERANCE and abs(data[at + 1] - green) <= TOLERANCE
                    and abs(data[at + 2] - blue) <= TOLERANCE):
                xs.append(x)
                ys.append(y)
    if not xs:
        return 0, None
    return len(xs), ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


def window_size(window):
    result = _xdotool("getwindowgeometry", "--shell", str(window))
    if result.returncode != 0:
        return None
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class ShownOnScreen:
    """What a server shows, read from its windows. `windows()` lists them."""

    name = "notification server"

    def windows(self):
        raise NotImplementedError

    def spot(self, colour):
        """(window, (x, y)) of the notification whose icon has `colour`, or
        None while none shows it."""
        for window in self.windows():
            pixels, middle = colour_area(window, colour)
            if pixels >= ICON_PIXELS:
                return window, middle
        return None

    def shows(self, colour, timeout=HANG):
        """Waits until a notification with an icon of `colour` is shown;
        returns spot()."""
        return wait_until(lambda: self.spot(colour), timeout,
                          f"{self.name} to show a notification with an icon of colour {colour}",
                          details=self.describe)

    def wait_not_shown(self, colour, timeout=HANG):
        wait_until(lambda: not self.spot(colour), timeout,
                   f"{self.name} to take the notification with an icon of colour {colour} away",
                   details=self.describe)

    def wait_gone(self, window, timeout=HANG):
        wait_until(lambda: int(window) not in self.windows(), timeout,
                   f"{self.name} to take its window {window} away", details=self.describe)

    def describe(self):
        return f"{self.name} windows: {self.windows()}\n{self.log()}"

    def log(self):
        return ""


class ServerProcess(ShownOnScreen):
    """A server process started on `bus` with its output in `folder`."""

    def __init__(self, bus, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.bus = bus
        self.env = {**os.environ, **bus.env()}
        self.procs = []
        self.log_path = self.folder / "server.log"
        self._log = self.log_path.open("wb")

    def spawn(self, argv, env=None):
        proc = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=self._log,
                                stderr=subprocess.STDOUT)
        self.procs.append(proc)
        return proc

    def wait_name(self, name, proc):
        def owned_or_ended():
            return proc.poll() is not None or _name_owned(self.bus.address, name)
        wait_until(owned_or_ended, HANG, f"{self.name} to take {name}", details=self.log)
        if proc.poll() is not None:
            raise RuntimeError(f"{self.name} ended before taking {name}:\n{self.log()}")

    def windows(self):
        """Its visible windows, as xdotool's decimal ids."""
        server = self.procs[-1]
        result = _xdotool("search", "--all", "--onlyvisible", "--pid", str(server.pid), "--name", "")
        return [int(w) for w in result.stdout.split()]

    def log(self):
        return self.log_path.read_text(errors="replace")

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._log.close()


def _name_owned(address, name):
    result = subprocess.run(["gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             "org.freedesktop.DBus.NameHasOwner", name],
                            capture_output=True, text=True, timeout=HANG)
    return "true" in result.stdout


XFCE_NOTIFYD = "/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd"
XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"

# Notifications stay until the user closes them, appear at once and fully
# opaque, so that the screen shows their icon as drawn.
XFCE_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="expire-timeout" type="int" value="0"/>
  <property name="do-fadeout" type="bool" value="false"/>
  <property name="do-slideout" type="bool" value="false"/>
  <property name="initial-opacity" type="double" value="1.0"/>
  <property name="do-not-disturb" type="bool" value="false"/>
</channel>
"""


class XfceNotifyd(ServerProcess):
    name = "xfce4-notifyd"

    # Where an action button is: right-aligned in the row below the text, its
    # right edge about 15 px in from the window's and its middle 25 px up
    # from the bottom; a button is wider than 30 px whatever its label.
    BUTTON_FROM_RIGHT = 30
    BUTTON_FROM_BOTTOM = 25

    def __init__(self, bus, folder):
        super().__init__(bus, folder)
        xdg = {kind: self.folder / kind for kind in ("config", "cache", "data")}
        channels = xdg["config"] / "xfce4" / "xfconf" / "xfce-perchannel-xml"
        channels.mkdir(parents=True, exist_ok=True)
        (channels / "xfce4-notifyd.xml").write_text(XFCE_CHANNEL)
        env = {**self.env, "XDG_CONFIG_HOME": str(xdg["config"]), "XDG_CACHE_HOME": str(xdg["cache"]),
               "XDG_DATA_HOME": str(xdg["data"])}
        # The bus starts nothing on demand: xfconfd first, then the server
        # that asks it for its settings.
        try:
            self.wait_name("org.xfce.Xfconf", self.spawn([XFCONFD], env))
            self.wait_name(BUS_NAME, self.spawn([XFCE_NOTIFYD], env))
        except BaseException:
            self.stop()
            raise

    def invoke_default(self, colour):
        """Clicks the action button of the notification with an icon of
        `colour`; the server closes the notification on a click."""
        window, _ = self.shows(colour)
        size = window_size(window)
        assert size, f"the notification window {window} went away"
        x, y = size[0] - self.BUTTON_FROM_RIGHT, size[1] - self.BUTTON_FROM_BOTTOM
        assert self.has_button(window, x, y), (
            f"{self.name} shows no button for the default action of the notification with an icon of colour "
            f"{colour}: it hides an action whose label is empty, and a click on the notification only "
            "dismisses it")
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                       check=True, timeout=HANG)
        self.wait_gone(window)

    @staticmethod
    def has_button(window, x, y):
        """Whether (x, y) of the notification `window` is on a button: a
        stretch of the button's even colour to its right, unlike the
        notification's own background (that of the row's left edge) and
        unlike text."""
        stretch = {pixel(window, at, y) for at in range(x, x + 13, 2)}
        edge = pixel(window, 5, y)
        return len(stretch) == 1 and None not in stretch and edge is not None and stretch != {edge}


NOTIFICATION_DAEMON = "/usr/lib/notification-daemon/notification-daemon"


class GnomeNotificationDaemon(ServerProcess):
    name = "notification-daemon"

    # Its notifications: 400 px wide at the top right of the screen, the
    # close button near their top right corner, the icon (48 px) near their
    # top left one.
    CLOSE_FROM_RIGHT = 25
    CLOSE_FROM_TOP = 28
    ICON_MIDDLE = (40, 41)
    # How often the pointer moves over the notifications, well within the
    # 5 s after which the server lets one go.
    HOVER_EVERY = 0.3

    def __init__(self, bus, folder):
        super().__init__(bus, folder)
        self._pointer = threading.Lock()
        self._stop = threading.Event()
        self._hover = None
        try:
            self.wait_name(BUS_NAME, self.spawn([NOTIFICATION_DAEMON]))
        except BaseException:
            self.stop()
            raise
        screen_width = int(_xdotool("getdisplaygeometry").stdout.split()[0])
        self._hover_at = (screen_width - 200, 40)
        self._hover = threading.Thread(target=self._keep_hovering, daemon=True)
        self._hover.start()

    def windows(self):
        # Its notifications are the windows titled "Notification"; it has
        # others (its status icon) too.
        server = self.procs[-1]
        result = _xdotool("search", "--all", "--onlyvisible", "--pid", str(server.pid), "--name", "^Notification$")
        return [int(w) for w in result.stdout.split()]

    def _shows_an_icon(self, window):
        """Whether a coloured icon is drawn where the window's icon goes (the
        tests' icons are of strong colours, the window's own of greys)."""
        drawn = pixel(window, *self.ICON_MIDDLE)
        return drawn is not None and max(drawn) - min(drawn) > 80

    def _keep_hovering(self):
        x, y = self._hover_at
        step = 0
        while not self._stop.wait(self.HOVER_EVERY):
            with self._pointer:
                _xdotool("mousemove", str(x + step), str(y))
            step = 2 - step

    def _click(self, window, x, y):
        with self._pointer:
            subprocess.run(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"],
                           check=True, timeout=HANG)

    def invoke_default(self, colour):
        """Clicks the notification with an icon of `colour`. Older ones that
        are shown before it are closed first with their close buttons, as a
        user gets to a newer one."""
        def reached():
            found = self.spot(colour)
            if found:
                return found
            for window in self.windows():
                size = window_size(window)
                # Only one that shows another icon already: one that is not
                # drawn yet may be the one looked for.
                if size and self._shows_an_icon(window):
                    self._click(window, size[0] - self.CLOSE_FROM_RIGHT, self.CLOSE_FROM_TOP)
                    self.wait_gone(window)
            return None
        window, (x, y) = wait_until(reached, HANG, f"the notification with an icon of colour {colour}",
                                    details=self.describe)
        self._click(window, x, y)
        self.wait_gone(window)

    def stop(self):
        self._stop.set()
        if self._hover is not None:
            self._hover.join(HANG)
        super().stop()
