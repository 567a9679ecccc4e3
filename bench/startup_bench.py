#!/usr/bin/python3
"""Start-up of the product next to Debian's MiniBrowser on the same local page.

For each program and run: the time from the launch until both the page's load
event has been reported to the local server (the page POSTs on window "load")
and a window of the program is mapped (xdotool search --onlyvisible --pid),
and the resident memory of the UI process (VmRSS in /proc/PID/status) once
loaded; with the whole process tree's resident memory beside it (the UI
process and its engine processes), as engines may split their work
differently. The two programs alternate, after one warm-up launch of each
that is not counted; medians and ratios (product / MiniBrowser) are printed.

Run by hand under a display and a session bus (bench/README.md):
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
        /usr/bin/python3 bench/startup_bench.py [--runs 7]
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))

from harness import TestServer, WindowManager  # noqa: E402
from harness.http_server import Response  # noqa: E402
from harness.product import product_documents  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PAGE = "/startup.html"
SETTLE = 1.0  # seconds between "loaded and visible" and the memory reading
POLL = 0.005

# A modest page: some text, a style sheet, no network beyond the report.
PAGE_HTML = """<!doctype html>
<html><head><meta charset="utf-8"><title>start-up page</title>
<style>
  body { font: 16px/1.5 sans-serif; margin: 2em auto; max-width: 40em; color: #222; }
  h1 { font-size: 1.6em; } li { margin: .2em 0; }
</style></head>
<body>
<h1>Start-up page</h1>
<p>""" + "A paragraph of ordinary text for the engine to lay out. " * 20 + """</p>
<ul>""" + "".join(f"<li>Item {i}</li>" for i in range(40)) + """</ul>
<script>
  addEventListener("load", () => fetch("/loaded/" + new URLSearchParams(location.search).get("run"),
                                       {method: "POST", body: "{}"}));
</script>
</body></html>"""


class Reports:
    """The arrival time of each run's load report."""

    def __init__(self, server):
        self.server = server
        self.times = {}
        self.cond = threading.Condition()

    def expect(self, run):
        def arrived(_request):
            with self.cond:
                self.times.setdefault(run, time.monotonic())
                self.cond.notify_all()
            return Response(b"", 204, {})
        self.server.route(f"/loaded/{run}", arrived)

    def arrived_at(self, run):
        with self.cond:
            return self.times.get(run)


def visible(pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", ""],
                           capture_output=True, text=True)
    return bool(found.stdout.split())


def kib(pid, field="VmRSS"):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_tree(pid):
    """`pid` and every descendant."""
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        for task in Path(f"/proc/{current}/task").glob("*"):
            try:
                todo += [int(c) for c in (task / "children").read_text().split()]
            except OSError:
                pass
    return found


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Program:
    def __init__(self, name, argv_for, env):
        self.name = name
        self.argv_for = argv_for  # url -> argv
        self.env = env

    def launch(self, server, reports, run, timeout=30.0):
        """(seconds to loaded and visible, to the load report, to the first
        mapped window; UI VmRSS KiB, tree VmRSS KiB)."""
        reports.expect(run)
        url = server.url(f"{PAGE}?run={run}")
        started = time.monotonic()
        proc = subprocess.Popen(self.argv_for(url), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shown_at = None
            while True:
                now = time.monotonic()
                if shown_at is None and visible(proc.pid):
                    shown_at = time.monotonic()
                loaded_at = reports.arrived_at(run)
                if shown_at is not None and loaded_at is not None:
                    break
                if proc.poll() is not None:
                    raise RuntimeError(f"{self.name} exited with {proc.returncode} before it was ready")
                if now - started > timeout:
                    raise RuntimeError(f"{self.name} not ready after {timeout}s "
                                       f"(visible: {shown_at is not None}, loaded: {loaded_at is not None})")
                time.sleep(POLL)
            ready = max(shown_at, loaded_at) - started
            time.sleep(SETTLE)
            ui = kib(proc.pid)
            tree = sum(kib(p) for p in process_tree(proc.pid))
            return ready, loaded_at - started, shown_at - started, ui, tree
        finally:
            stop(proc)


def product_program(binary, workdir, base_env):
    home = workdir / "product-home"
    env = {**base_env, **folders(home)}
    app, build, capability = product_documents("about:blank")

    def argv_for(url):
        # The documents name this run's page.
        app["windows"][0]["url"] = url
        for name, document in (("LUMO_TEST_APP_CONFIG", app), ("LUMO_TEST_BUILD_CONFIG", build),
                               ("LUMO_TEST_CAPABILITY_CONFIG", capability)):
            path = workdir / f"{name.lower()}.json"
            path.write_text(json.dumps(document))
            env[name] = str(path)
        return [str(binary)]
    return Program("lumo-orbitdesk-test", argv_for, env)


def folders(home):
    dirs = {"HOME": home, "XDG_CONFIG_HOME": home / ".config", "XDG_DATA_HOME": home / ".local/share",
            "XDG_CACHE_HOME": home / ".cache"}
    for folder in dirs.values():
        folder.mkdir(parents=True, exist_ok=True)
    return {k: str(v) for k, v in dirs.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--product", default=str(SOURCE_DIR / "build" / "tests" / "lumo-orbitdesk-test"))
    parser.add_argument("--minibrowser", default=MINIBROWSER)
    args = parser.parse_args()
    for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if not os.environ.get(variable):
            sys.exit(f"{variable} is not set: run under xvfb-run and dbus-run-session")
    for path in (args.product, args.minibrowser):
        if not Path(path).is_file():
            sys.exit(f"not found: {path}")

    WindowManager()
    workdir = Path(tempfile.mkdtemp(prefix="startup-bench-"))
    server = TestServer(workdir)
    server.route(PAGE, PAGE_HTML)
    reports = Reports(server)
    base_env = dict(os.environ)
    mini_env = {**base_env, **folders(workdir / "minibrowser-home")}
    # A copy: a rebuild while the benchmark runs must not change what it measures.
    product_binary = workdir / "lumo-orbitdesk-test"
    shutil.copy2(args.product, product_binary)
    programs = [product_program(product_binary, workdir, base_env),
                Program("MiniBrowser", lambda url: [args.minibrowser, url], mini_env)]
    results = {p.name: [] for p in programs}
    run = 0
    try:
        for p in programs:  # warm-up: caches, fonts, data folders
            run += 1
            p.launch(server, reports, run)
        print(f"{'run':>3}  {'program':<20} {'ready ms':>9} {'loaded ms':>10} {'visible ms':>11} "
              f"{'UI RSS MiB':>11} {'tree RSS MiB':>13}")
        for index in range(args.runs):
            order = programs if index % 2 == 0 else programs[::-1]
            for p in order:
                run += 1
                ready, loaded, shown, ui, tree = p.launch(server, reports, run)
                results[p.name].append((ready, loaded, shown, ui, tree))
                print(f"{index + 1:>3}  {p.name:<20} {ready * 1000:>9.0f} {loaded * 1000:>10.0f} "
                      f"{shown * 1000:>11.0f} {ui / 1024:>11.1f} {tree / 1024:>13.1f}", flush=True)
    finally:
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)

    product, mini = (results[p.name] for p in programs)
    columns = [("ready ms", 0, 1000), ("loaded ms", 1, 1000), ("visible ms", 2, 1000),
               ("UI RSS MiB", 3, 1 / 1024), ("tree RSS MiB", 4, 1 / 1024)]
    print(f"\nmedians of {args.runs} runs")
    print(f"{'':<20}" + "".join(f"{name:>14}" for name, _, _ in columns))
    for p, rows in ((programs[0], product), (programs[1], mini)):
        print(f"{p.name:<20}" + "".join(f"{statistics.median(r[i] for r in rows) * scale:>14.1f}"
                                      for _, i, scale in columns))
    ratios = [statistics.median(r[i] for r in product) / statistics.median(r[i] for r in mini)
              for _, i, _ in columns]
    print(f"{'ratio (product/Mini)':<20}" + "".join(f"{ratio:>14.3f}" for ratio in ratios))
    print(f"\ngoal: time within 5 % ({'met' if ratios[0] <= 1.05 else 'not met'}), "
          f"UI memory within 10 % ({'met' if ratios[3] <= 1.10 else 'not met'})")


if __name__ == "__main__":
    main()
