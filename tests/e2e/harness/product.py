"""Driving the product program built for tests (the CMake target
lumo-orbitdesk-test, tests/e2e/test_entry.cpp).

It is the product's own start-up with its three documents read from the files
named by LUMO_TEST_APP_CONFIG, LUMO_TEST_BUILD_CONFIG and
LUMO_TEST_CAPABILITY_CONFIG, so a test points it at its local server. The
program says nothing on stdout: a test watches it from outside, through the
server's recorded requests and the pages' own reports, its windows (xdotool),
the files it writes, its exit status and its "[Lumo] " lines on stderr."""
import copy
import json
import os
import signal
import subprocess
import threading
import time
from pathlib import Path

from harness.http_server import Response
from harness.waiting import HANG, wait_until

SOURCE_DIR = Path(__file__).resolve().parents[3]
CONFIG_DIR = SOURCE_DIR / "config"
IDENTIFIER = "com.lumo.a6e1a2f"
MAIN_TITLE = "orbitdesk under test"


def product_documents(url):
    """The repository's three documents, the first window pointed at `url` and
    titled MAIN_TITLE: (application configuration, build configuration,
    capability document), each a fresh copy for the test to change."""
    app = json.loads((CONFIG_DIR / "lumo.json").read_text())
    app["windows"][0].update(url=url, title=MAIN_TITLE)
    build = json.loads((CONFIG_DIR / "orbitdesk.conf.json").read_text())
    capability = json.loads((CONFIG_DIR / "capabilities" / "lumo-capability.json").read_text())
    return app, build, capability


def last_url_file(home):
    return Path(home["XDG_DATA_HOME"]) / IDENTIFIER / "last-url.txt"


def window_state_file(home):
    return Path(home["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"


def _xdotool(*argv):
    return subprocess.run(["xdotool", *argv], capture_output=True, text=True, timeout=HANG)


def window_title(window):
    """The title of the X window `window`, or None once it is gone."""
    result = _xdotool("getwindowname", str(window))
    return result.stdout.rstrip("\n") if result.returncode == 0 else None


class Product:
    def __init__(self, binary, documents, workdir, env, name="product", own_session=False):
        self.binary = binary
        self.documents = copy.deepcopy(documents)
        self.workdir = Path(workdir)
        self.env = env
        self.name = name
        # In a session (and process group) of its own, as a program started
        # from a terminal is: a signal to the group reaches its engine
        # processes too.
        self.own_session = own_session
        self.proc = None
        self.started_at = None
        self._stderr = []
        self._lock = threading.Lock()
        self._readers = []

    # Process ----------------------------------------------------------------

    def start(self):
        self.workdir.mkdir(parents=True, exist_ok=True)
        env = {**os.environ, **self.env}
        for variable, document in zip(("LUMO_TEST_APP_CONFIG", "LUMO_TEST_BUILD_CONFIG",
                                       "LUMO_TEST_CAPABILITY_CONFIG"), self.documents):
            path = self.workdir / f"{self.name}-{variable.lower()}.json"
            path.write_text(document if isinstance(document, str) else json.dumps(document, indent=1))
            env[variable] = str(path)
        self.started_at = time.monotonic()
        # In its own folder, so that nothing it may drop (a core file) lands
        # in the tree.
        self.proc = subprocess.Popen([str(self.binary)], env=env, cwd=self.workdir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=self.own_session)
        self._readers = [threading.Thread(target=self._read_stderr, daemon=True)]
        for reader in self._readers:
            reader.start()
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def elapsed(self):
        """Seconds since the launch."""
        return time.monotonic() - self.started_at

    def wait_exit(self, timeout=HANG):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} did not exit within {timeout:.1f}s\n{self.describe()}") from None
        for reader in self._readers:
            reader.join(5)
        return status

    def stop(self):
        """Ends the program; the tests have no quit path of their own."""
        if not self.running():
            return
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def _read_stderr(self):
        for raw in self.proc.stderr:
            with self._lock:
                self._stderr.append(raw.decode(errors="replace").rstrip("\n"))

    def stderr_lines(self):
        with self._lock:
            return list(self._stderr)

    def lumo_lines(self):
        """The program's own messages on stderr."""
        return [line for line in self.stderr_lines() if line.startswith("[Lumo] ")]

    def describe(self):
        state = "running" if self.running() else f"exited with {self.proc.returncode}"
        stderr = "\n".join("  " + line for line in self.stderr_lines()[-40:]) or "  none"
        windows = ", ".join(f"{w} {window_title(w)!r}" for w in self.windows(visible=False)) or "none"
        return (f"{self.name} (pid {self.pid}, {state}, {self.elapsed():.2f}s since launch)\n"
                f"windows: {windows}; visible: {self.windows()}\nstderr (last lines):\n{stderr}")

    # Windows ----------------------------------------------------------------

    def windows(self, visible=True, name=""):
        """The X windows of the process (mapped ones only when `visible`) whose
        title matches the regular expression `name`."""
        # --all: both the process and the title must match (xdotool's default
        # is either).
        argv = ["search", "--all"] + (["--onlyvisible"] if visible else []) + ["--pid", str(self.pid), "--name", name]
        return [int(w) for w in _xdotool(*argv).stdout.split()]

    def wait_visible(self, name="", count=1, timeout=HANG):
        """Waits for `count` visible windows titled like `name`; returns their ids."""
        return wait_until(lambda: (found := self.windows(name=name)) and len(found) >= count and found,
                          timeout, f"{count} visible window(s) of {self.name} titled {name!r}",
                          details=self.describe)

    def wait_hidden(self, name="", timeout=HANG):
        wait_until(lambda: not self.windows(name=name), timeout,
                   f"no visible window of {self.name} titled {name!r}", details=self.describe)

    def first_visible_at(self, name="", timeout=HANG):
        """Seconds from the launch until a window titled like `name` was first
        seen mapped. Polled every few milliseconds: the figure is at most a
        poll late, never early."""
        def seen():
            return self.windows(name=name) and self.elapsed()
        return wait_until(seen, timeout, f"a visible window of {self.name} titled {name!r}",
                          interval=0.005, details=self.describe)


def holds_for(condition, seconds, what, details=None):
    """Checks that `condition` stays true for `seconds`: the only way to see
    that something does not happen (a window not shown again) is to watch the
    span in which it would have."""
    deadline = time.monotonic() + seconds
    while True:
        if not condition():
            message = f"{what} stopped holding"
            raise AssertionError(message + ("\n" + details() if details else ""))
        if time.monotonic() >= deadline:
            return
        time.sleep(0.02)


# Pages ----------------------------------------------------------------------

def site_page(title, script=""):
    """An HTML page titled `title` that reports its load event to the server
    (POST /result/loaded with its path and query, and the label of its window
    as the shell tells it) and then runs `script`. The label is read after one
    call through the shell's bridge: a popup starts with its opener's label,
    corrected once the shell has identified the popup's document."""
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title></head>
<body><p>{title}</p>
<script>
  addEventListener("load", async () => {{
    const internals = window.__SHELL_INTERNALS__;
    if (internals) await internals.invoke("plugin:window|is_fullscreen").catch(() => null);
    fetch("/result/loaded", {{method: "POST", body: JSON.stringify({{
      page: location.pathname + location.search,
      label: internals ? internals.metadata.currentWindow.label : null}})}});
  }});
  {script}
</script></body></html>"""


def load_reports(server):
    """The load reports that reached `server`, oldest first: {page, label}."""
    return [json.loads(r.body) for r in list(server.requests)
            if r.method == "POST" and r.route == "/result/loaded"]


def reported_loads(server):
    """The pages whose load event reached `server`, oldest first."""
    return [report["page"] for report in load_reports(server)]


def wait_load_reported(server, page=None, count=1, label=None, timeout=HANG):
    """Waits for `count` load reports of `page` (any page when None) from the
    window `label` (any window when None); returns the matching reports."""
    def matching():
        found = [r for r in load_reports(server)
                 if (page is None or r["page"] == page) and (label is None or r["label"] == label)]
        return len(found) >= count and found
    return wait_until(matching, timeout, f"load #{count} of {page or 'a page'} reported from {label or 'a window'}",
                      details=lambda: f"loads reported: {load_reports(server)}")


class Gate:
    """A route that keeps its answer until the test opens the gate; a gate
    that is never opened is a page whose load never finishes. The `gate`
    fixture opens every gate when the test ends, so no server thread stays
    blocked."""

    def __init__(self, body, content_type="text/html; charset=utf-8"):
        self.body = body.encode() if isinstance(body, str) else body
        self.content_type = content_type
        self.arrived = threading.Event()
        self.arrived_at = None  # time.monotonic() of the first request
        self.opened = threading.Event()

    def __call__(self, _request):
        if self.arrived_at is None:
            self.arrived_at = time.monotonic()
        self.arrived.set()
        self.opened.wait(60)
        return Response(self.body, 200, {"Content-Type": self.content_type})

    def open(self):
        self.opened.set()


def request_paths(server):
    """The paths (with query) of every GET the server received, oldest first."""
    return [r.path for r in list(server.requests) if r.method == "GET"]

