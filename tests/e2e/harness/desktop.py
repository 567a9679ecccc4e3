"""The desktop around the program: a window manager on the test display and
input through xdotool (XTEST), so pages see trusted events."""
import os
import subprocess
import tempfile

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


def _check(result):
    if result.returncode != 0:
        raise RuntimeError(f"{result.args[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result
