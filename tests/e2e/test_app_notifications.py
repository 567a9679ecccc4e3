"""The page's notifications on a desktop: what the notification server shows
(dunst, a real one, on a session bus of the test's own, and the mocked one),
the page's icon loaded and handed over as an image, a click on the
notification bringing the window forward, and the page told when nothing
could be shown."""
import base64
import json
import os
import signal
import struct
import subprocess
import zlib
from pathlib import Path

import dbus
import dbus.lowlevel
import pytest
from dbusmock import MOCK_IFACE

from harness import HANG, wait_until
from harness.desktop import FocusRequests, X
from harness.dunst import Dunst
from harness.http_server import Response
from harness.notifications import INTERFACE, WITH_ACTIONS, NotificationDaemon
from harness.product import IDENTIFIER, MAIN_TITLE, site_page
from harness.private_bus import private_bus  # noqa: F401  (fixture)
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
OUTCOME = {"nativeClick": False, "suppressed": False}
FAILED = "Failed to show notification: "

# `report` a result to the server; `notify` raises a Notification and answers
# the first of its "show" and "error" events; `invoke` a command and answer
# {ok: reply} or {error: text}.
PAGE_HELPERS = """
const report = (key, value) => fetch("/result/" + key, {method: "POST", body: JSON.stringify(value)});
const notify = (title, options) => new Promise(done => {
  const n = new Notification(title, options);
  n.onshow = () => done({event: "show", focused: document.hasFocus()});
  n.onerror = () => done({event: "error"});
  n.onclick = () => report("clicked", title);
});
async function invoke(command, args) {
  try {
    return {ok: await window.__SHELL_INTERNALS__.invoke(command, args)};
  } catch (error) {
    return {error: String(error)};
  }
}
"""


def png(width, height, rgba=(200, 30, 30, 255)):
    """A PNG of one colour."""
    row = b"\x00" + bytes(rgba) * width
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def png_size(path):
    data = Path(path).read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n"), data[:16]
    return struct.unpack(">II", data[16:24])


def cookie_icon(data):
    """A route that answers the icon only to a request with the page's cookie."""
    def answer(request):
        if "session=granted" not in request.headers.get("cookie", ""):
            return Response(b"who are you?", 403, {"Content-Type": "text/plain"})
        return Response(data, 200, {"Content-Type": "image/png"})
    return answer


@pytest.fixture
def runtime_dir(tmp_path):
    folder = tmp_path / "runtime"
    folder.mkdir(mode=0o700)
    return folder


@pytest.fixture
def dunst(private_bus, tmp_path):
    server = Dunst(private_bus, tmp_path / "dunst")
    yield server
    server.stop()


def notification_lines(product):
    """The program's lines about notifications (a bus of the test's own has
    no colour-scheme portal, which the program reports too)."""
    return [line for line in product.lumo_lines() if "notification" in line]


def icon_files(runtime_dir):
    """The files of the program's own runtime folder."""
    return sorted(str(p) for p in (runtime_dir / IDENTIFIER).glob("*") if p.is_file())


def test_dunst_shows_the_notification_with_the_site_icon(launch_product, server, private_bus, dunst, runtime_dir):
    server.route("/icon.png", cookie_icon(png(16, 16)))
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        document.cookie = "session=granted; path=/";
        report("shown", await notify("Hello", {body: "from the page", icon: "/icon.png"}));
      });"""))
    product = launch_product(env={**private_bus.env(), "XDG_RUNTIME_DIR": str(runtime_dir)})
    assert server.wait_result("shown")["event"] == "show"
    assert "session=granted" in server.wait_request("/icon.png").headers.get("cookie", "")
    dunst.wait_displayed()
    icon = icon_files(runtime_dir)
    assert len(icon) == 1 and png_size(icon[0]) == (16, 16), icon

    dunst.close_all()
    shown = wait_until(lambda: dunst.history(), 10, "the notification in dunst's history")
    assert [(n["summary"], n["body"], n["appname"], n["icon_path"]) for n in shown] == [
        ("Hello", "from the page", "orbitdesk", icon[0])]
    assert shown[0]["default_action_name"] == "default"
    # dunst names an icon it cannot load.
    assert icon[0] not in dunst.log(), dunst.log()
    # Once the server has closed it the image is no longer needed.
    wait_until(lambda: not icon_files(runtime_dir), 10, "the icon file removed",
               details=lambda: f"files: {icon_files(runtime_dir)}")
    assert notification_lines(product) == []


def launch_focused(launch_product, private_bus):
    """Starts the program and waits for the start-up's own request to focus
    the main window: presenting it then would undo a minimise sent before.
    The active window cannot tell, since the window manager makes a window
    the active one as soon as it maps it."""
    with FocusRequests() as focus:
        product = launch_product(env=private_bus.env())
        window = product.wait_visible(MAIN)[0]
        focus.wait_for(window, details=product.describe)
    return product, window


def minimise(product, window):
    subprocess.run(["xdotool", "windowminimize", str(window)], check=True, timeout=HANG)
    product.wait_hidden(MAIN)


def test_a_click_on_the_notification_brings_the_window_forward(launch_product, server, gate, private_bus, dunst):
    go = gate("/go", "")
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        await fetch("/go");
        report("shown", await notify("Background news", {body: "click me"}));
      });"""))
    product, window = launch_focused(launch_product, private_bus)
    minimise(product, window)
    go.open()
    assert server.wait_result("shown") == {"event": "show", "focused": False}
    dunst.wait_displayed()

    dunst.action(0)
    assert server.wait_result("clicked") == "Background news"
    product.wait_visible(MAIN)
    # The page may hear of the focus before the window manager has noted the
    # active window on the screen.
    wait_until(lambda: X.active_window() == window, what="the main window to be the active one",
               details=product.describe)
    assert notification_lines(product) == []


# Every click the page hears, in order: "clicks-<n>" holds the list after the
# n-th ("second-clicks-<n>" on /second.html).
CLICK_HELPERS = PAGE_HELPERS + """
const clicks = [];
const prefix = location.pathname === "/second.html" ? "second-" : "";
function raise(title) {
  return new Promise(done => {
    const n = new Notification(title, {body: "b"});
    n.onshow = () => done({event: "show", focused: document.hasFocus()});
    n.onerror = () => done({event: "error"});
    n.addEventListener("click", () => {
      clicks.push(title);
      report(prefix + "clicks-" + clicks.length, clicks);
    });
  });
}
"""


def report_action(daemon, notification_id, action="default"):
    """The server's report that the user chose `action` of the notification
    it gave the id `notification_id`; the notification stays."""
    daemon._obj.EmitSignal(INTERFACE, "ActionInvoked", "us", [dbus.UInt32(notification_id), action],
                           dbus_interface=MOCK_IFACE)


def spoof_action(bus, notification_id):
    """The same report, sent by a peer that is not the notification server."""
    connection = dbus.bus.BusConnection(bus.address)
    message = dbus.lowlevel.SignalMessage("/org/freedesktop/Notifications", INTERFACE, "ActionInvoked")
    message.append(dbus.UInt32(notification_id), "default", signature="us")
    connection.send_message(message)
    connection.flush()
    connection.close()


@pytest.fixture
def acting_server(private_bus):
    """The mocked server on the test's own bus, showing actions: the n-th
    notification it is sent gets the id n."""
    with private_bus.as_session_bus():
        server = NotificationDaemon(WITH_ACTIONS)
    yield server
    server.stop()


def test_the_page_hears_the_click_the_server_reports(launch_product, server, gate, private_bus, acting_server):
    go = gate("/go", "")
    server.route(MAIN_PAGE, site_page("main page", CLICK_HELPERS + """
      addEventListener("load", async () => {
        const raised = [await raise("first"), await raise("second")];
        const reply = await invoke("send_notification", {params: {id: "direct", title: "direct", body: "", icon: ""}});
        report("raised", {raised, reply});
        await fetch("/go");
        location.href = "/second.html";
      });"""))
    server.route("/second.html", site_page("second page", CLICK_HELPERS + """
      addEventListener("load", async () => report("second-raised", await raise("third")));"""))
    product, window = launch_focused(launch_product, private_bus)
    raised = server.wait_result("raised")
    assert [r["event"] for r in raised["raised"]] == ["show", "show"]
    # The server reports clicks itself: the page need not infer them.
    assert raised["reply"] == {"ok": {"nativeClick": True, "suppressed": False}}
    shown = acting_server.notifications()
    assert [n["summary"] for n in shown] == ["first", "second", "direct"]
    assert all(n["actions"] == ["default", "Open"] for n in shown), shown

    # Only the server that was sent the notification speaks for it.
    spoof_action(private_bus, 1)
    report_action(acting_server, 2, "some-other-action")
    report_action(acting_server, 1)
    assert server.wait_result("clicks-1") == ["first"]
    report_action(acting_server, 2)
    assert server.wait_result("clicks-2") == ["first", "second"]

    # The page that raised them is gone: the next page hears only its own.
    go.open()
    assert server.wait_result("second-raised")["event"] == "show"
    acting_server.wait_notification(lambda n: n["summary"] == "third")
    minimise(product, window)
    report_action(acting_server, 2)
    report_action(acting_server, 4)
    assert server.wait_result("second-clicks-1") == ["third"]
    product.wait_visible(MAIN)
    wait_until(lambda: X.active_window() == window, what="the main window to be the active one",
               details=product.describe)
    assert server.results.get("clicks-3") is None and server.results.get("second-clicks-2") is None
    assert notification_lines(product) == []


@pytest.mark.parametrize("locale, label", [("C.UTF-8", "Open"), ("zh_CN.UTF-8", "打开"), ("zh_TW.UTF-8", "開啟")])
def test_the_default_action_has_a_label_in_the_ui_language(launch_product, server, notifications, locale, label):
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => report("shown", await notify("Labelled", {body: "b"})));"""))
    launch_product(env={"LC_ALL": locale})
    assert server.wait_result("shown")["event"] == "show"
    n = notifications.wait_notification(lambda n: n["summary"] == "Labelled")
    # Some servers show an action with an empty label not at all.
    assert n["actions"] == ["default", label], n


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


FAILURE_PAGE = site_page("main page", PAGE_HELPERS + """
  addEventListener("load", async () => {
    const [notification, reply] = await Promise.all([
      notify("Nobody shows me", {body: "b"}),
      invoke("send_notification", {params: {id: "lumo-9-abcdefgh", title: "t", body: "b", icon: ""}}),
    ]);
    report("failed", {notification, reply, zoom: await invoke("set_zoom", {percent: 100})});
  });""")


@pytest.mark.parametrize("service", ["none", "refusing", "hung"])
def test_the_page_hears_when_nothing_is_shown(launch_product, server, private_bus, request, service):
    env = {}
    if service == "none":
        env = private_bus.env()  # a bus without a notification server
        reason = "org.freedesktop.DBus.Error.ServiceUnknown"
    elif service == "refusing":
        request.getfixturevalue("refusing_notifications")
        reason = "GDBus.Error:org.freedesktop.DBus.Error.LimitsExceeded: no room on the screen"
    else:
        # Stopped: it takes the calls and never answers. After 25 s the page
        # stops waiting (the bus's own timeout says much the same).
        daemon = request.getfixturevalue("notifications")
        os.kill(daemon.proc.pid, signal.SIGSTOP)
        request.addfinalizer(lambda: os.kill(daemon.proc.pid, signal.SIGCONT))
        reason = ""
    server.route(MAIN_PAGE, FAILURE_PAGE)
    product = launch_product(env=env)
    failed = server.wait_result("failed", timeout=60)
    assert failed["notification"] == {"event": "error"}
    assert failed["reply"]["error"].startswith(FAILED) and reason in failed["reply"]["error"], failed
    assert failed["zoom"] == {"ok": None}
    assert product.running()
    # The page was told; nothing more to say.
    assert notification_lines(product) == []


def test_icons_reach_the_server_as_images(launch_product, server, foreign_server, notifications, runtime_dir):
    server.route("/icon.png", cookie_icon(png(16, 16)))
    server.route("/large.png", cookie_icon(png(1024, 1024, (10, 200, 10, 255))))
    server.route("/huge.bin", cookie_icon(b"\x89PNG" + os.urandom((1 << 20) + 1)))
    server.route("/missing.png", b"", status=404)
    server.route("/text.png", b"not an image", content_type="image/png")
    foreign_server.route("/icon.png", png(16, 16), content_type="image/png")
    data_url = "data:image/png;base64," + base64.b64encode(png(8, 4)).decode()
    # [icon as the page gives it, what the server gets: ("image", size) |
    #  ("name", app_icon) | None for no icon (and one line on stderr)]
    cases = [
        (server.url("/icon.png"), ("image", (16, 16))),
        (data_url, ("image", (8, 4))),
        # Large ones are made small enough for a notification.
        (server.url("/large.png"), ("image", (256, 256))),
        ("mail-unread", ("name", "mail-unread")),
        ("/usr/share/icons/hicolor/48x48/apps/some.png", ("name", "/usr/share/icons/hicolor/48x48/apps/some.png")),
        ("", ("name", "")),
        (foreign_server.url("/icon.png"), None),
        (server.url("/missing.png"), None),
        (server.url("/text.png"), None),
        (server.url("/huge.bin"), None),
        ("data:image/png;base64,bm90IGFuIGltYWdl", None),
    ]
    calls = [{"params": {"id": f"icon-{i}", "title": f"icon {i}", "body": "", "icon": icon}}
             for i, (icon, _) in enumerate(cases)]
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + f"""
      addEventListener("load", async () => {{
        document.cookie = "session=granted; path=/";
        const replies = [];
        for (const args of {json.dumps(calls)}) replies.push(await invoke("send_notification", args));
        report("replies", replies);
      }});"""))
    product = launch_product(env={"XDG_RUNTIME_DIR": str(runtime_dir), "LC_ALL": "C.UTF-8"})
    assert server.wait_result("replies", timeout=60) == [{"ok": OUTCOME}] * len(cases)

    shown = {n["summary"]: n for n in notifications.notifications()}
    for i, (icon, expected) in enumerate(cases):
        n = shown[f"icon {i}"]
        assert n["actions"] == ["default", "Open"] and n["hints"]["desktop-entry"] == IDENTIFIER, n
        image = n["hints"].get("image-path")
        if expected and expected[0] == "image":
            assert n["app_icon"] == "" and image and Path(image).parent == runtime_dir / IDENTIFIER, (icon[:60], n)
            assert png_size(image) == expected[1], icon[:60]
        else:
            assert image is None and n["app_icon"] == (expected[1] if expected else ""), (icon[:60], n)
    lines = product.lumo_lines()
    assert len(lines) == sum(expected is None for _, expected in cases), lines
    assert all(line.startswith("[Lumo] Failed to load notification icon") for line in lines), lines


def test_commands_answer_while_an_icon_does_not_come(launch_product, server, gate, notifications):
    gate("/stuck.png", "")  # never opened while the test runs
    server.route(MAIN_PAGE, site_page("main page", PAGE_HELPERS + """
      addEventListener("load", async () => {
        const sent = invoke("send_notification", {params: {id: "stuck", title: "stuck", body: "", icon: "/stuck.png"}});
        report("zoom", await invoke("set_zoom", {percent: 100}));
        report("sent", await sent);
      });""").replace('"/stuck.png"', json.dumps(server.url("/stuck.png"))))
    product = launch_product()
    assert server.wait_result("zoom", timeout=20) == {"ok": None}
    # The icon never comes: after its time the notification is shown without.
    assert server.wait_result("sent") == {"ok": OUTCOME}
    n = notifications.wait_notification(lambda n: n["summary"] == "stuck")
    assert n["app_icon"] == "" and "image-path" not in n["hints"]
    assert len(product.lumo_lines()) == 1
