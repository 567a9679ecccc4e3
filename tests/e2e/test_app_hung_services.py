"""Desktop services that hang: a notification service or a file manager that
does not answer (stopped with SIGSTOP) never holds up the page's commands,
and what was asked of it still happens once it answers again. A failure the
service reports after the page had its reply is written to standard error."""
import json
import os
import signal
from contextlib import contextmanager

import dbus
import pytest
from dbusmock import MOCK_IFACE

from harness import BUS_FREEZE, HANG, wait_until
from harness.file_manager import file_manager  # noqa: F401  (fixture)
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
        sends = server.wait_result("sends")
    report_latencies("commands while the notification service hangs", commands)
    report_latencies("send_notification while the notification service hangs", sends)
    assert all("ok" in reply for reply in commands), commands
    # A GUI thread held by the service would hold every reply for the bus's
    # call timeout.
    assert max(reply["ms"] for reply in commands) < HELD_MS, commands
    assert [reply.get("ok") for reply in sends] == [OUTCOME] * 4, [s.get("error") for s in sends]
    assert max(reply["ms"] for reply in sends) < HELD_MS, sends

    # The service answers again: what the page sent while it hung is shown,
    # in order, and the page's close still works.
    shown = wait_until(lambda: len(notifications.notifications()) >= 4 and notifications.notifications(), 30,
                       "the notifications sent while the service hung")
    assert [n["summary"] for n in shown] == [f"While hung {n}" for n in range(4)]
    assert len(shown[1]["body"]) == 4 << 20
    answered.open()
    assert server.wait_result("closed")["ok"] is None
    assert product.running()
    assert product.lumo_lines() == []


NOTIFY = ("org.freedesktop.Notifications", "Notify", "susssasa{sv}i", "u")
TEMPLATE_NOTIFY = """if args[1]:
    ret = args[1]
else:
    ret = self.next_id
    self.next_id += 1
"""


@pytest.fixture
def refusing_notifications(notifications):
    """The notification service answering every Notify with an error."""
    interface, method, in_signature, out_signature = NOTIFY
    notifications._obj.AddMethod(interface, method, in_signature, out_signature,
                                 'raise dbus.exceptions.DBusException("no room on the screen", '
                                 'name="org.freedesktop.DBus.Error.LimitsExceeded")', dbus_interface=MOCK_IFACE)
    yield notifications
    # The template's own method again.
    notifications._obj.AddMethod(interface, method, in_signature, out_signature, TEMPLATE_NOTIFY,
                                 dbus_interface=MOCK_IFACE)


def test_a_failure_reported_after_the_reply_is_written_out(launch_product, server, refusing_notifications):
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        await report("sent", await timed("send_notification", {params: {id: "refused", title: "t", body: "b", icon: ""}}));
      });"""))
    product = launch_product()
    assert server.wait_result("sent")["ok"] == OUTCOME
    line = wait_until(lambda: product.lumo_lines(), HANG, "the service's refusal on standard error",
                      details=product.describe)
    assert line == ["[Lumo] Failed to show notification: "
                    "GDBus.Error:org.freedesktop.DBus.Error.LimitsExceeded: no room on the screen"]


def test_reveal_download_answers_while_the_file_manager_hangs(launch_product, server, gate, app_config, tmp_path,
                                                              file_manager):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/files/report.txt", b"report", content_type="text/plain")
    hung = gate("/hung", "")
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        const download = await timed("download_file", {params: {
          url: "%s", filename: "report.txt", language: "en", user_agent: null, page_url: location.href}});
        await report("downloaded", download);
        await fetch("/hung");
        const replies = [];
        for (let i = 0; i < 5; i++) {
          replies.push(timed("reveal_download", {}), timed("set_zoom", {percent: 100 + i}));
          await pause(100);
        }
        await report("replies", await Promise.all(replies));
      });""" % server.url("/files/report.txt")))

    product = launch_product()
    assert server.wait_result("downloaded")["ok"] is None
    with stopped(file_manager.proc):
        hung.open()
        replies = server.wait_result("replies")
    report_latencies("reveal_download and set_zoom while the file manager hangs", replies)
    assert [reply.get("ok", reply.get("error")) for reply in replies] == [None] * 10
    assert max(reply["ms"] for reply in replies) < HELD_MS, replies

    # Once it answers again it shows the file, once per call.
    uri = (folder / "report.txt").as_uri()
    shown = wait_until(lambda: len(file_manager.shown()) >= 5 and file_manager.shown(), 30,
                       "the file manager's ShowItems calls")
    assert shown == [[uri]] * 5
    assert product.running()
    assert product.lumo_lines() == []
