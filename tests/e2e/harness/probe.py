"""Driving the probe program (tests/e2e/probe_app.cpp).

The probe reads its configuration from the JSON file named by
$SHELL_PROBE_CONFIG, writes one JSON object per line to stdout for everything
that happens (page loads, window and run events, command calls, downloads,
second launches, script results) and takes control requests as JSON lines on
stdin (run a script in a page, window operations, exit)."""
import collections
import itertools
import json
import os
import subprocess
import threading
import time
from pathlib import Path

from harness.waiting import HANG

DEFAULT_TIMEOUT = HANG


class ProbeTimeout(AssertionError):
    pass


class ProbeExited(AssertionError):
    pass


class PageError(Exception):
    """A page script threw, or the promise it awaited was rejected."""

    def __init__(self, message):
        super().__init__(message)
        self.message = message


def capability(identifier, permissions, *, webviews=("lumo", "lumo-*"), remote=(), local=True,
               description=""):
    """A capability document: which commands the windows matching `webviews`
    may call from local content (`local`) and from the `remote` URL patterns."""
    document = {"identifier": identifier, "description": description,
                "webviews": list(webviews), "local": local, "permissions": list(permissions)}
    if remote:
        document["remote"] = {"urls": list(remote)}
    return document


class Probe:
    def __init__(self, binary, config, workdir, env=None, name="probe"):
        self.binary = binary
        self.config = config
        self.workdir = Path(workdir)
        self.name = name
        self.env = env or {}
        self.events = []
        self.proc = None
        self._cond = threading.Condition()
        self._stderr = collections.deque(maxlen=60)
        self._ids = itertools.count(1)
        self._readers = []

    # Process ----------------------------------------------------------------

    def start(self, args=(), cwd=None):
        self.workdir.mkdir(parents=True, exist_ok=True)
        config_path = self.workdir / f"{self.name}-config.json"
        config_path.write_text(json.dumps(self.config, indent=1))
        env = {**os.environ, **self.env, "SHELL_PROBE_CONFIG": str(config_path)}
        self.proc = subprocess.Popen([str(self.binary), *args], cwd=cwd, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self._readers = [threading.Thread(target=self._read_events, daemon=True),
                         threading.Thread(target=self._read_stderr, daemon=True)]
        for reader in self._readers:
            reader.start()
        return self

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit status, once the process has ended."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ProbeTimeout(f"{self.name} did not exit within {timeout:.1f}s\n{self.describe()}") from None
        for reader in self._readers:
            reader.join(5)
        return status

    def stop(self):
        """Asks the program to exit, then ends it if it does not."""
        if not self.running():
            return
        try:
            self.send({"op": "exit", "status": 0})
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()

    def _read_events(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            try:
                event = json.loads(line)
            except ValueError:
                event = {"event": "stdout", "text": line}
            if not isinstance(event, dict):
                event = {"event": "stdout", "text": line}
            with self._cond:
                self.events.append(event)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def _read_stderr(self):
        for raw in self.proc.stderr:
            self._stderr.append(raw.decode(errors="replace").rstrip("\n"))

    # Events -----------------------------------------------------------------

    def wait_for(self, predicate, timeout=DEFAULT_TIMEOUT, what="an event"):
        """The first event (oldest first) for which `predicate` is true. Fails
        at once when the program has exited without it."""
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                found = next((e for e in self.events if predicate(e)), None)
                if found is not None:
                    return found
                if not self.running() and not self._readers[0].is_alive():
                    raise ProbeExited(f"{self.name} exited (status {self.proc.returncode}) "
                                      f"before {what}\n{self.describe()}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProbeTimeout(f"timed out after {timeout:.1f}s waiting for {what}\n"
                                       f"{self.describe()}")
                self._cond.wait(min(left, 0.2))

    def wait_event(self, kind, timeout=DEFAULT_TIMEOUT, **fields):
        """The first event named `kind` whose fields include `fields`."""
        def matches(e):
            return e.get("event") == kind and all(e.get(k) == v for k, v in fields.items())
        what = kind + "".join(f" {k}={v!r}" for k, v in fields.items())
        return self.wait_for(matches, timeout, what)

    def events_of(self, kind):
        with self._cond:
            return [e for e in self.events if e.get("event") == kind]

    def describe(self):
        state = "running" if self.running() else f"exited with {self.proc.returncode}"
        with self._cond:
            last = self.events[-25:]
        events = "\n".join("  " + json.dumps(e)[:400] for e in last) or "  none"
        stderr = "\n".join("  " + line for line in list(self._stderr)[-40:]) or "  none"
        return (f"{self.name} (pid {self.proc.pid}, {state})\n"
                f"last events:\n{events}\nstderr (last lines):\n{stderr}")

    # Control ----------------------------------------------------------------

    def send(self, request):
        self.proc.stdin.write((json.dumps(request) + "\n").encode())
        self.proc.stdin.flush()

    def wait_ready(self, timeout=DEFAULT_TIMEOUT):
        return self.wait_event("ready", timeout)

    def wait_loaded(self, label="lumo", url=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the window `label` has finished loading (`url` when given)."""
        def matches(e):
            return (e.get("event") == "page_load" and e.get("kind") == "finished"
                    and e.get("label") == label and (url is None or e.get("url") == url))
        return self.wait_for(matches, timeout, f"page load finished in {label} ({url or 'any'})")

    def js(self, body, label="lumo", timeout=DEFAULT_TIMEOUT):
        """Runs `body` as an async function in the top frame of window
        `label` and returns its value; raises PageError when it throws."""
        request_id = next(self._ids)
        wrapped = ("try { return {ok: await (async () => {\n" + body + "\n})()}; }\n"
                   "catch (e) { return {error: typeof e === 'string' ? e"
                   " : (e instanceof Error ? e.message : JSON.stringify(e))}; }")
        self.send({"op": "js", "id": request_id, "label": label, "body": wrapped})
        event = self.wait_for(lambda e: e.get("event") in ("js_result", "js_error")
                              and e.get("id") == request_id, timeout, f"script #{request_id} in {label}")
        if event["event"] == "js_error":
            raise AssertionError(f"the script could not run in {label}: {event.get('message')}")
        value = event.get("value") or {}
        if "error" in value:
            raise PageError(value["error"])
        return value.get("ok")

    def invoke(self, command, args=None, label="lumo", timeout=DEFAULT_TIMEOUT):
        """Calls `command` through the page bridge of window `label`."""
        call = f"window.__SHELL_INTERNALS__.invoke({json.dumps(command)}"
        call += ")" if args is None else f", {json.dumps(args)})"
        return self.js("return await " + call + ";", label, timeout)

    def window(self, label, *ops, timeout=DEFAULT_TIMEOUT):
        """Runs window operations (["set_title", "x"], ["is_visible"], ...)
        from the probe's control thread and returns their results."""
        request_id = next(self._ids)
        self.send({"op": "window", "id": request_id, "label": label, "ops": [list(o) for o in ops]})
        event = self.wait_for(lambda e: e.get("event") == "window_result" and e.get("id") == request_id,
                              timeout, f"window operations #{request_id} on {label}")
        if "error" in event:
            raise AssertionError(f"window operations on {label} failed: {event['error']}")
        return event["results"]

    def exit(self, status=0):
        self.send({"op": "exit", "status": status})
