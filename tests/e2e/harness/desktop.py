"""The desktop around the program: a window manager on the test display and
input through xdotool (XTEST), so pages see trusted events."""
import os
import select
import subprocess
import tempfile
import threading

from harness.waiting import HANG, wait_until


def _run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=HANG)


class WindowManager:
    """Openbox on $DISPLAY, so that maximize, full screen, focus and close
    requests behave as on a desktop. Leaves a window manager that already
    runs alone, and leaves the one it starts running: it ends with the display,
    and other test sessions on the same display may rely on it meanwhile."""

    def __init__(self):
        self.proc = None
        if self.running():
            return
        self._log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                                     stdout=self._log, stderr=subprocess.STDOUT)
        wait_until(lambda: self.running() or self.proc.poll() is not None, HANG,
                   "openbox to take the display")
        if not self.running():
            self._log.seek(0)
            raise RuntimeError("openbox did not start: " + self._log.read().decode(errors="replace"))

    @staticmethod
    def running():
        # wmctrl -m succeeds once an EWMH window manager has announced itself.
        return _run("wmctrl", "-m").returncode == 0


class X:
    """xdotool and wmctrl helpers. Window ids are xdotool's decimal ids."""

    @staticmethod
    def find_windows(*, name=None, pid=None, timeout=HANG):
        """The visible windows whose title matches the regular expression
        `name` and/or that belong to process `pid`; waits for at least one."""
        # --all: every condition must hold (xdotool's default is any of them).
        argv = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            argv += ["--pid", str(pid)]
        if name is not None:
            argv += ["--name", name]

        def search():
            return _run(*argv).stdout.split()
        return wait_until(search, timeout, f"a visible window (name={name!r}, pid={pid})")

    @classmethod
    def find_window(cls, **kwargs):
        return cls.find_windows(**kwargs)[0]

    @staticmethod
    def active_window():
        """The id of the window that has the focus, or None."""
        result = _run("xdotool", "getactivewindow")
        return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None

    @staticmethod
    def activate(window):
        _check(_run("xdotool", "windowactivate", "--sync", str(window)))

    @classmethod
    def click(cls, window, x, y, button=1, clicks=1):
        """Clicks at (x, y) inside `window` with real (XTEST) pointer events;
        `clicks` 2 is a double click."""
        cls.activate(window)
        _check(_run("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                    "click", "--repeat", str(clicks), str(button)))

    @classmethod
    def key(cls, window, *keys):
        """Presses keys ("ctrl+s", "Return") in `window` with real key events."""
        cls.activate(window)
        _check(_run("xdotool", "key", "--clearmodifiers", *keys))

    @staticmethod
    def resize(window, width, height):
        _check(_run("xdotool", "windowsize", "--sync", str(window), str(width), str(height)))

    @staticmethod
    def geometry(window):
        """(x, y, width, height) of `window`."""
        out = _check(_run("xdotool", "getwindowgeometry", "--shell", str(window))).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    @staticmethod
    def request_close(window):
        """Asks the window to close through the window manager, as the title
        bar's close button does."""
        _check(_run("wmctrl", "-i", "-c", hex(int(window))))

    @staticmethod
    def pixel(window, x, y):
        """(red, green, blue) of the point (x, y) of `window` as it is on the
        screen now, or None when it cannot be read (the window is gone)."""
        import gi
        gi.require_version("Gdk", "3.0")
        gi.require_version("GdkX11", "3.0")
        from gi.repository import Gdk, GdkX11
        display = Gdk.Display.get_default() or Gdk.Display.open(os.environ["DISPLAY"])
        try:
            foreign = GdkX11.X11Window.foreign_new_for_display(display, int(window))
        except TypeError:
            return None
        image = foreign and Gdk.pixbuf_get_from_window(foreign, x, y, 1, 1)
        return tuple(image.get_pixels()[:3]) if image else None


class FocusRequests:
    """Watches the requests to make a window the active one that programs send
    to the window manager (_NET_ACTIVE_WINDOW to the root window), from before
    a launch on. A window manager that focuses new windows itself makes a
    window the active one as soon as it maps it, so the active window alone
    cannot tell whether a program's own focus step (gtk_window_present, which
    also restores a minimised window) has come yet; its request can.

        with FocusRequests() as focus:
            ...
            focus.wait_for(window)
    """
    # The source indication in the request: 1 for an application, 2 for a
    # pager or tool such as xdotool.
    APPLICATION = 1

    def __enter__(self):
        from Xlib import X as protocol, display
        self._protocol = protocol
        self._display = display.Display()
        self._atom = self._display.intern_atom("_NET_ACTIVE_WINDOW")
        # Any number of clients may select SubstructureNotify on the root
        # window; such requests are sent to whoever selected it or redirects.
        self._display.screen().root.change_attributes(event_mask=protocol.SubstructureNotifyMask)
        self._display.sync()
        self._requests = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._reader.join(HANG)
        self._display.close()

    def _read(self):
        while not self._stop.is_set():
            select.select([self._display.fileno()], [], [], 0.1)
            while self._display.pending_events():
                event = self._display.next_event()
                if event.type == self._protocol.ClientMessage and event.client_type == self._atom:
                    with self._lock:
                        self._requests.append((event.window.id, event.data[1][0]))

    def requests(self, window, source=APPLICATION):
        """How many requests to activate `window` came from `source` so far."""
        with self._lock:
            return sum(1 for request in self._requests if request == (int(window), source))

    def wait_for(self, window, count=1, source=APPLICATION, timeout=HANG, details=None):
        """Waits until `count` requests to activate `window` came from `source`."""
        wait_until(lambda: self.requests(window, source) >= count, timeout,
                   f"{count} request(s) to activate window {window}", details=details)


def _check(result):
    if result.returncode != 0:
        raise RuntimeError(f"{result.args[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result
