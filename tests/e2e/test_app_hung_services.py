"""Desktop services that hang: a notification service or a file manager that
does not answer (stopped with SIGSTOP) never holds up the page's other
commands, and what was asked of it still happens once it answers again."""
import os
import signal
from contextlib import contextmanager

from harness import BUS_FREEZE, wait_until
from harness.file_manager import file_manager  # noqa: F401  (fixture)
from harness.page_steps import page_steps  # noqa: F401  (fixture)
from harness.product import site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

OUTCOME = {"nativeClick": False, "suppressed": False}
# A reply held up by a call to a service that never answers comes only once
# the bus gives up on that call; a loaded machine makes a reply take seconds,
# never half as long as that.
HELD_MS = BUS_FREEZE * 1000 / 2

# Helpers of the pages below: `invoke` a command, `timed` one (its reply and
# how long it took, in ms), `report` a result to the server.
PAGE_HELPERS = """
const invoke = (command, args) => window.__SHELL_INTERNALS__.invoke(command, args);
const report = (key, value) => fetch("/result/" + key, {method: "POST", body: JSON.stringify(value)});
const pause = ms => new Promise(done => setTimeout(done, ms));
async function timed(command, args) {
  const start = performance.now();
  let reply;
  try {
    reply = {ok: await invoke(command, args)};
  } catch (error) {
    reply = {error: String(error)};
  }
  return {command, ms: Math.round((performance.now() - start) * 10) / 10, ...reply};
}
"""


@contextmanager
def stopped(proc):
    """The process `proc` stopped (SIGSTOP) for the block: it takes calls on
    the bus and answers none until it is continued."""
    os.kill(proc.pid, signal.SIGSTOP)
    try:
        yield
    finally:
        os.kill(proc.pid, signal.SIGCONT)


def report_latencies(label, replies):
    """Prints the replies' latencies (pytest -s shows them)."""
    ms = sorted(reply["ms"] for reply in replies)
    print(f"\n{label}: {len(ms)} replies, median {ms[len(ms) // 2]} ms, max {ms[-1]} ms; "
          f"in order: {[reply['ms'] for reply in replies]}")


def test_commands_answer_while_the_notification_service_hangs(launch_product, server, gate, notifications):
    # While three notifications go to a service that answers nothing, a
    # command every 100 ms; then the page waits for the test's word, closes
    # its first notification and reports.
    answered = gate("/answered", "")
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        const sends = [];
        const commands = [];
        for (let i = 0; i < 20; i++) {
          if (i % 6 === 0) {
            const n = i / 6;
            sends.push(timed("send_notification", {params: {
              id: "hung-" + n, title: "While hung " + n, body: "x".repeat(n === 1 ? 4 << 20 : 10), icon: ""}}));
          }
          commands.push(timed(...[
            ["set_zoom", {percent: 100 + i}],
            ["close_notification", {id: "lumo-1-abcdefgh"}],
            ["increment_dock_badge", {}],
            ["webview_navigate", {action: "forward"}],
          ][i % 4]));
          await pause(100);
        }
        await report("commands", await Promise.all(commands));
        await report("sends", await Promise.all(sends));
        await fetch("/answered");
        await report("closed", await timed("close_notification", {id: "hung-0"}));
      });"""))

    with stopped(notifications.proc):
        product = launch_product()
        commands = server.wait_result("commands")
    report_latencies("commands while the notification service hangs", commands)
    assert all("ok" in reply for reply in commands), commands
    # A GUI thread held by the service would hold every reply for the bus's
    # 25 s timeout; on a loaded machine a reply may still take a while.
    assert max(reply["ms"] for reply in commands) < HELD_MS, commands

    # The service answers again: each notification is answered once it is
    # shown, what the page sent while it hung is shown in order, and the
    # page's close still works.
    sends = server.wait_result("sends")
    report_latencies("send_notification while the notification service hung", sends)
    assert [reply.get("ok") for reply in sends] == [OUTCOME] * 4, [s.get("error") for s in sends]
    shown = wait_until(lambda: len(notifications.notifications()) >= 4 and notifications.notifications(), 30,
                       "the notifications sent while the service hung")
    assert [n["summary"] for n in shown] == [f"While hung {n}" for n in range(4)]
    assert len(shown[1]["body"]) == 4 << 20
    answered.open()
    assert server.wait_result("closed")["ok"] is None
    assert product.running()
    assert product.lumo_lines() == []


def test_reveal_download_waits_for_the_hung_file_manager_until_its_deadline(launch_product, server, app_config,
                                                                           tmp_path, file_manager, page_steps):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/files/report.txt", b"report", content_type="text/plain")
    steps = page_steps(MAIN_PAGE)
    product = launch_product()
    assert steps.run(["download_file", {"params": {"url": server.url("/files/report.txt"), "filename": "report.txt",
                                                   "language": "en"}}]) == [{"ok": None}]
    path = folder / "report.txt"

    with stopped(file_manager.proc):
        reveal = steps.send(["reveal_download", {}])
        # Commands made after it answer while it waits for the file manager.
        others = [["set_zoom", {"percent": 100 + i}] for i in range(5)] + [["webview_navigate", {"action": "forward"}]]
        assert steps.run(*others) == [{"ok": None}] * 6
        assert steps.replied(reveal) is None
        # The page hears of a file manager that never answers.
        assert server.wait_result(reveal, timeout=60) == [
            {"error": f"Failed to show {path} in its folder: the file manager did not answer within 25 s"}]

    # Answering again, it shows the file: the late request and the new one.
    assert steps.run(["reveal_download", {}]) == [{"ok": None}]
    wait_until(lambda: file_manager.shown() == [[path.as_uri()]] * 2, 20, "the file manager's ShowItems calls",
               details=lambda: f"shown: {file_manager.shown()}")
    assert product.running()
    assert product.lumo_lines() == []
