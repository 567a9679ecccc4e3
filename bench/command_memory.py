"""Memory of the UI process over many page commands: does it level off?

The product (lumo-orbitdesk-test) loads a page of the configured site that
calls one admitted command again and again, each call awaited before the
next, and stops at checkpoints; at each checkpoint the page reports to the
local server, which reads the UI process's resident memory (VmRSS), its
threads and its open descriptors before it answers, so the figures are taken
while no call is under way. It prints one line per checkpoint, with the
growth per call since the previous one.

    cmake --build build --target lumo-orbitdesk-test
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
        /usr/bin/python3 bench/command_memory.py                   # 200,000 calls
    ... bench/command_memory.py --checkpoints 1000,10000,100000 --command set_zoom --args '{"value": 1.0}'
    ... bench/command_memory.py --wrap "heaptrack -o /tmp/cmd"      # under a profiler (no RSS figures)
"""
import argparse
import json
import os
import shlex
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
from startup_bench import folders  # noqa: E402  (the product's home and XDG folders)

PAGE = "/commands.html"

PAGE_HTML = """<!doctype html>
<html><head><meta charset="utf-8"><title>command memory</title></head><body>
<script>
addEventListener("load", async () => {
  const plan = %(plan)s;
  const invoke = window.__SHELL_INTERNALS__.invoke;
  let done = 0, failed = 0, lastError = null;
  for (const mark of plan.checkpoints) {
    while (done < mark) {
      try { await invoke(plan.command, plan.args); } catch (error) { failed++; lastError = String(error); }
      done++;
    }
    await fetch("/checkpoint", {method: "POST", body: JSON.stringify({done, failed, lastError})});
  }
});
</script></body></html>"""


def status_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def measure(pid):
    """(VmRSS KiB, RssAnon KiB, threads, open descriptors) of `pid`."""
    return (status_kib(pid, "VmRSS"), status_kib(pid, "RssAnon"), len(os.listdir(f"/proc/{pid}/task")),
            len(os.listdir(f"/proc/{pid}/fd")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--checkpoints", default="1000,10000,50000,100000,200000",
                        help="call counts at which to read the figures")
    parser.add_argument("--command", default="set_title_bar_color")
    parser.add_argument("--args", default='{"red": 1, "green": 2, "blue": 3}')
    parser.add_argument("--product", default=str(SOURCE_DIR / "build" / "tests" / "lumo-orbitdesk-test"))
    parser.add_argument("--wrap", default="", help="a command to run the product under (a profiler)")
    args = parser.parse_args()
    for variable in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        if not os.environ.get(variable):
            sys.exit(f"{variable} is not set: run under xvfb-run and dbus-run-session")
    checkpoints = sorted(int(n) for n in args.checkpoints.split(","))

    WindowManager()
    workdir = Path(tempfile.mkdtemp(prefix="command-memory-"))
    server = TestServer(workdir)
    plan = {"checkpoints": checkpoints, "command": args.command, "args": json.loads(args.args)}
    server.route(PAGE, PAGE_HTML % {"plan": json.dumps(plan)})

    proc = None
    rows = []
    finished = threading.Event()

    def checkpoint(request):
        report = json.loads(request.body)
        figures = measure(proc.pid) if not args.wrap else None
        rows.append((report, figures, time.monotonic()))
        if report["done"] >= checkpoints[-1]:
            finished.set()
        return Response(b"", 204, {})
    server.route("/checkpoint", checkpoint)

    app, build, capability = product_documents(server.url(PAGE))
    env = {**os.environ, **folders(workdir / "home")}
    for name, document in (("LUMO_TEST_APP_CONFIG", app), ("LUMO_TEST_BUILD_CONFIG", build),
                           ("LUMO_TEST_CAPABILITY_CONFIG", capability)):
        path = workdir / f"{name.lower()}.json"
        path.write_text(json.dumps(document))
        env[name] = str(path)
    argv = shlex.split(args.wrap) + [args.product]
    started = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        while not finished.wait(1.0):
            if proc.poll() is not None:
                sys.exit(f"the product exited with {proc.returncode} after {len(rows)} checkpoint(s)")
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait(60)

    print(f"{args.command} {json.dumps(plan['args'])}: {checkpoints[-1]} calls in "
          f"{rows[-1][2] - started:.1f}s")
    print(f"{'calls':>8} {'failed':>6} {'VmRSS KiB':>10} {'RssAnon KiB':>12} {'threads':>7} {'fds':>5} "
          f"{'B/call since previous':>22}")
    previous = None
    for report, figures, _at in rows:
        if figures is None:
            print(f"{report['done']:>8} {report['failed']:>6}")
            continue
        rss, anon, threads, fds = figures
        per_call = ""
        if previous:
            per_call = f"{(rss - previous[1][0]) * 1024 / (report['done'] - previous[0]['done']):.1f}"
        print(f"{report['done']:>8} {report['failed']:>6} {rss:>10} {anon:>12} {threads:>7} {fds:>5} {per_call:>22}")
        previous = (report, figures)
    if rows and rows[-1][0]["lastError"]:
        print("last error:", rows[-1][0]["lastError"])


if __name__ == "__main__":
    main()
