#!/usr/bin/python3
"""Start-up of the product next to Debian's MiniBrowser on the same local page.

For each program and run: the time from the launch to the page's load event
reported to the local server (the page POSTs on window "load"), the time to
the first mapped window (xdotool search --onlyvisible --pid), and, once both
are in, the resident and proportional memory (VmRSS, Pss of smaps_rollup) of
the UI process and of the whole process tree (the UI process and its engine
processes, as engines may split their work differently), the CPU time the UI
process has used so far, and the CPU time the tree spends while it sits idle
with its window shown. The two programs alternate, after one warm-up launch
of each that is not counted; medians, spreads and ratios (product /
MiniBrowser) are printed. Two more rounds load a page of many script-free
frames (served, then inline) and report its load time and the memory of the
engine processes.

Run by hand under a display and a session bus (bench/README.md):
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
        /usr/bin/python3 bench/startup_bench.py [--runs 9] [--idle 20] [--frame-runs 5]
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
FRAMES_PAGE = "/frames.html"
FRAME_COUNT = 500
SETTLE = 1.0  # seconds between "loaded and visible" and the memory reading
POLL = 0.005
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

REPORT_SCRIPT = """<script>
  addEventListener("load", () => fetch("/loaded/" + new URLSearchParams(location.search).get("run"),
                                       {method: "POST", body: "{}"}));
</script>"""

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
<ul>""" + "".join(f"<li>Item {i}</li>" for i in range(40)) + "</ul>\n" + REPORT_SCRIPT + """
</body></html>"""

# Many small frames, none with a script of its own (same origin, served).
FRAMES_HTML = """<!doctype html>
<html><head><meta charset="utf-8"><title>frames page</title>
<style>iframe { width: 60px; height: 30px; border: 1px solid #ccc; }</style></head>
<body>
""" + "".join(f'<iframe src="/frame/{i}.html"></iframe>' for i in range(FRAME_COUNT)) + "\n" + REPORT_SCRIPT + """
</body></html>"""

FRAME_HTML = '<!doctype html><html><body style="margin:0;font:10px sans-serif">frame</body></html>'

# The same with the frames' documents inline.
INLINE_FRAMES_PAGE = "/inline-frames.html"
INLINE_FRAMES_HTML = FRAMES_HTML.replace("".join(f'<iframe src="/frame/{i}.html"></iframe>' for i in range(FRAME_COUNT)),
                                         "".join(f'<iframe srcdoc="<p>frame {i}</p>"></iframe>'
                                                 for i in range(FRAME_COUNT)))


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


def pss_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            if line.startswith("Pss:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pids):
    """User and system CPU time spent so far by `pids`."""
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / CLOCK_TICKS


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


# What one launch measures, in order: name, unit scale for printing, unit.
FIGURES = [("loaded", 1000, "ms"), ("visible", 1000, "ms"), ("UI RSS", 1 / 1024, "MiB"),
           ("UI PSS", 1 / 1024, "MiB"), ("tree RSS", 1 / 1024, "MiB"), ("tree PSS", 1 / 1024, "MiB"),
           ("start CPU", 1000, "ms"), ("idle CPU", 1000, "ms")]
FRAME_FIGURES = [("loaded", 1000, "ms"), ("UI RSS", 1 / 1024, "MiB"), ("engines RSS", 1 / 1024, "MiB"),
                 ("engines PSS", 1 / 1024, "MiB")]


class Program:
    def __init__(self, name, argv_for, env):
        self.name = name
        self.argv_for = argv_for  # url -> argv
        self.env = env

    def launch(self, server, reports, run, page=PAGE, idle=0.0, timeout=60.0):
        """A dict of figures: seconds to the load report and to the first
        mapped window; memory (KiB) of the UI process, of the tree and of the
        engine processes; CPU seconds of the tree over `idle` seconds."""
        reports.expect(run)
        url = server.url(f"{page}?run={run}")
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
            time.sleep(SETTLE)
            tree = process_tree(proc.pid)
            engines = [p for p in tree if p != proc.pid]
            figures = {"loaded": loaded_at - started, "visible": shown_at - started,
                       "UI RSS": kib(proc.pid), "UI PSS": pss_kib(proc.pid),
                       "tree RSS": sum(kib(p) for p in tree), "tree PSS": sum(pss_kib(p) for p in tree),
                       "engines RSS": sum(kib(p) for p in engines),
                       "engines PSS": sum(pss_kib(p) for p in engines),
                       "start CPU": cpu_seconds([proc.pid])}
            figures["idle CPU"] = 0.0
            if idle:
                before = cpu_seconds(tree)
                time.sleep(idle)
                figures["idle CPU"] = cpu_seconds(process_tree(proc.pid)) - before
            return figures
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


def alternate(programs, pairs, launch, figures, title):
    """Launches the programs in turn (product first in odd pairs,
    MiniBrowser first in even ones), prints every launch and returns the
    figures of each program."""
    results = {p.name: [] for p in programs}
    print(f"\n{title}")
    print(f"{'pair':>4}  {'program':<20}" + "".join(f"{name + ' ' + unit:>17}" for name, _, unit in figures))
    for index in range(pairs):
        order = programs if index % 2 == 0 else programs[::-1]
        for p in order:
            got = launch(p)
            results[p.name].append(got)
            print(f"{index + 1:>4}  {p.name:<20}" + "".join(f"{got[name] * scale:>17.1f}"
                                                          for name, scale, _ in figures), flush=True)
    return results


def summary(programs, results, figures, pairs):
    """Median and spread (lowest-highest) of each figure, and the ratio of
    the medians, product / MiniBrowser."""
    print(f"\nmedian [lowest-highest] of {pairs} launches each")
    print(f"{'':<22}" + "".join(f"{name + ' ' + unit:>24}" for name, _, unit in figures))
    medians = {}
    for p in programs:
        cells = []
        for name, scale, _ in figures:
            values = [r[name] * scale for r in results[p.name]]
            medians[(p.name, name)] = statistics.median(values)
            cells.append(f"{statistics.median(values):.1f} [{min(values):.1f}-{max(values):.1f}]")
        print(f"{p.name:<22}" + "".join(f"{c:>24}" for c in cells))
    product, mini = (p.name for p in programs)
    ratios = {}
    for name, _, _ in figures:
        ratios[name] = medians[(product, name)] / medians[(mini, name)] if medians[(mini, name)] else float("nan")
    print(f"{'ratio (product/Mini)':<22}" + "".join(f"{ratios[name]:>24.3f}" for name, _, _ in figures))
    return ratios


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=9, help="pairs of start-up launches")
    parser.add_argument("--idle", type=float, default=20.0, help="seconds of idle CPU measured per launch")
    parser.add_argument("--frame-runs", type=int, default=5, help="pairs of launches on the frames page (0: none)")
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
    server.route(FRAMES_PAGE, FRAMES_HTML)
    server.route(INLINE_FRAMES_PAGE, INLINE_FRAMES_HTML)
    for i in range(FRAME_COUNT):
        server.route(f"/frame/{i}.html", FRAME_HTML)
    reports = Reports(server)
    base_env = dict(os.environ)
    mini_env = {**base_env, **folders(workdir / "minibrowser-home")}
    # A copy: a rebuild while the benchmark runs must not change what it measures.
    product_binary = workdir / "lumo-orbitdesk-test"
    shutil.copy2(args.product, product_binary)
    programs = [product_program(product_binary, workdir, base_env),
                Program("MiniBrowser", lambda url: [args.minibrowser, url], mini_env)]
    run = 0

    def next_run():
        nonlocal run
        run += 1
        return run

    try:
        for p in programs:  # warm-up: caches, fonts, data folders
            p.launch(server, reports, next_run())
        results = alternate(programs, args.runs,
                            lambda p: p.launch(server, reports, next_run(), idle=args.idle), FIGURES,
                            f"start-up page (idle CPU over {args.idle:g} s with the window shown)")
        frames = []
        for page, title in ((FRAMES_PAGE, f"page of {FRAME_COUNT} frames without scripts, each from the server"),
                            (INLINE_FRAMES_PAGE, f"page of {FRAME_COUNT} inline frames (srcdoc) without scripts")):
            if args.frame_runs:
                frames.append(alternate(programs, args.frame_runs,
                                        lambda p, page=page: p.launch(server, reports, next_run(), page=page),
                                        FRAME_FIGURES, title))
    finally:
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)

    ratios = summary(programs, results, FIGURES, args.runs)
    for results_of_page in frames:
        summary(programs, results_of_page, FRAME_FIGURES, args.frame_runs)
    print(f"\ngoal: UI RSS at most MiniBrowser's ({'met' if ratios['UI RSS'] <= 1.0 else 'not met'}), "
          f"launch to loaded at most MiniBrowser's ({'met' if ratios['loaded'] <= 1.0 else 'not met'})")


if __name__ == "__main__":
    main()
