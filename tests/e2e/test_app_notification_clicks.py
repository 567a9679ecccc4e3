"""A click on one of the page's notifications, on each notification server:
the page hears `click` on that very Notification object, once, whether the
window was in front or closed to the tray, and the window comes forward. The
servers run on a session bus of the test's own: the mocked one (its click is
the ActionInvoked it sends from its own connection, as a server's report
comes from the server the program called), dunst, xfce4-notifyd and
notification-daemon (clicked with the pointer, each as its user would). A
server that reports no actions leaves the click to be inferred from the
window's next focus.

Each notification has an icon of a colour of its own; that colour found on
the screen shows that the icon reached the server and was drawn, and tells
the notifications apart there."""
from dataclasses import dataclass

import pytest

from harness import HANG, wait_until
from harness.desktop import X
from harness.dunst import Dunst
from harness.notification_servers import GnomeNotificationDaemon, XfceNotifyd
from harness.notifications import WITH_ACTIONS, NotificationDaemon
from harness.page_steps import HeldQueue
from harness.product import MAIN_TITLE
from harness.private_bus import private_bus  # noqa: F401  (fixture)
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    app_config, documents, launch_product, main_window, product_binary)
from test_app_notifications import png

MAIN = f"^{MAIN_TITLE}$"
PAGE = "/notification_clicks.html"


@dataclass(frozen=True)
class Note:
    """A notification the page raises: its title and its icon's colour."""
    title: str
    colour: tuple

    @property
    def icon(self):
        return f"/icon-{self.title}.png"


OLDER = Note("older", (230, 30, 130))
NEWER = Note("newer", (30, 190, 70))
ONLY = Note("only", (240, 150, 0))


class PageOrders:
    """The page's orders: the page asks for order N at /order?n=N, and the
    server holds the request until the test has given it."""

    def __init__(self, server):
        self._server = server
        self._orders = HeldQueue(server, "/order", "n")  # None ends the page's loop
        self._reports = 0

    def notify(self, note):
        """Raises `note`; returns what the page saw: {"event": "show",
        "focused": document.hasFocus() then} or {"event": "error"}."""
        self._orders.put({"kind": "notify", "title": note.title, "icon": note.icon})
        return self._server.wait_result("shown:" + note.title)

    def state(self):
        """{"heard": ["click <title>" | "focus", ...], "focused": ...}"""
        self._reports += 1
        key = f"report-{self._reports}"
        self._orders.put({"kind": "report", "key": key})
        return self._server.wait_result(key)

    def wait_click(self, note):
        """Waits until `note` has heard a click."""
        results = self._server.results
        wait_until(lambda: "click:" + note.title in results, HANG, f"a click on the notification {note.title!r}",
                   details=lambda: f"the page heard: {self.state()['heard']}")

    def close(self):
        self._orders.put(None)


class Mocked:
    """The mocked server, on the test's bus: shown is what it was sent, a
    click is what it emits."""

    name = "mock"

    def __init__(self, bus, capabilities):
        with bus.as_session_bus():
            self.daemon = NotificationDaemon(capabilities)

    def shows(self, note):
        sent = self.daemon.wait_notification(lambda n: n["summary"] == note.title)
        image = sent["hints"].get("image-path")
        assert image and icon_colour(image) == note.colour, sent

    def invoke_default(self, note):
        self.daemon.invoke_action(note.title)

    def stop(self):
        self.daemon.stop()


class OnScreen:
    """A real server: its notifications found on the screen by their icons'
    colours, clicked with the pointer."""

    def __init__(self, server):
        self.server = server
        self.name = server.name

    def shows(self, note):
        self.server.shows(note.colour)

    def invoke_default(self, note):
        self.server.invoke_default(note.colour)

    def stop(self):
        self.server.stop()


def icon_colour(path):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    image = GdkPixbuf.Pixbuf.new_from_file(str(path))
    middle = (image.get_height() // 2) * image.get_rowstride() + (image.get_width() // 2) * image.get_n_channels()
    return tuple(image.get_pixels()[middle:middle + 3])


def start_server(kind, bus, folder):
    if kind == "mock":
        return Mocked(bus, WITH_ACTIONS)
    if kind == "mock-without-actions":
        return Mocked(bus, None)
    if kind == "dunst":
        return OnScreen(Dunst(bus, folder))
    if kind == "xfce4-notifyd":
        return OnScreen(XfceNotifyd(bus, folder))
    return OnScreen(GnomeNotificationDaemon(bus, folder))


@pytest.fixture
def notification_server(request, private_bus, tmp_path):
    """The server named by the test's `kind` parameter on the test's bus;
    stopped after the test."""
    server = start_server(request.param, private_bus, tmp_path / "notification-server")
    yield server
    server.stop()


@pytest.fixture
def page(server, main_window):
    """The main window shows the page that raises notifications on the
    test's orders and keeps which of them heard a click."""
    main_window["url"] = server.url(PAGE)
    for note in (OLDER, NEWER, ONLY):
        server.route(note.icon, png(48, 48, note.colour + (255,)), content_type="image/png")
    orders = PageOrders(server)
    yield orders
    orders.close()


def clicks(state):
    return [entry for entry in state["heard"] if entry.startswith("click ")]


def wait_in_front(product, page, window):
    """Waits until the main window is the active one and the page has the
    focus."""
    wait_until(lambda: X.active_window() == window and page.state()["focused"], HANG,
               "the main window in front with the page focused", details=product.describe)


def wait_back_and_settled(product, page, window, since):
    """Waits until the window has come forward again and the page has heard
    of its focus (after the first `since` entries of what it heard): any
    click inferred from that focus has been heard by then. Returns the
    page's state."""
    product.wait_visible(MAIN)
    wait_until(lambda: X.active_window() == window, HANG, "the main window to be the active one",
               details=product.describe)

    def settled():
        state = page.state()
        return state["focused"] and "focus" in state["heard"][since:] and state
    return wait_until(settled, HANG, "the page to hear of the window's focus", details=product.describe)


def heard_so_far(page):
    return len(page.state()["heard"])


SERVERS = ["mock", "dunst", "xfce4-notifyd", "notification-daemon"]


@pytest.mark.parametrize("notification_server", SERVERS, indirect=True)
@pytest.mark.parametrize("case", ["older of two in the background", "in front", "closed to the tray"])
def test_the_clicked_notification_hears_the_click(launch_product, main_window, page, private_bus,
                                                  notification_server, case):
    main_window["hide_on_close"] = True
    product = launch_product(env=private_bus.env())
    window = product.wait_visible(MAIN)[0]
    wait_in_front(product, page, window)

    if case == "older of two in the background":
        X.request_close(window)
        product.wait_hidden(MAIN)
        for note in (OLDER, NEWER):
            assert page.notify(note) == {"event": "show", "focused": False}
        notification_server.shows(OLDER)
        since = heard_so_far(page)
        notification_server.invoke_default(OLDER)
        page.wait_click(OLDER)
        # Still shown (notification-daemon shows it only now, after the
        # older one).
        notification_server.shows(NEWER)
        state = wait_back_and_settled(product, page, window, since)
        assert clicks(state) == ["click older"], state
    elif case == "in front":
        assert page.notify(ONLY) == {"event": "show", "focused": True}
        notification_server.shows(ONLY)
        notification_server.invoke_default(ONLY)
        page.wait_click(ONLY)
        state = page.state()
        assert clicks(state) == ["click only"] and state["focused"], state
        assert X.active_window() == window
    else:
        assert page.notify(ONLY) == {"event": "show", "focused": True}
        notification_server.shows(ONLY)
        X.request_close(window)
        product.wait_hidden(MAIN)
        since = heard_so_far(page)
        notification_server.invoke_default(ONLY)
        page.wait_click(ONLY)
        state = wait_back_and_settled(product, page, window, since)
        assert clicks(state) == ["click only"], state
    assert [line for line in product.lumo_lines() if "notification" in line] == []


@pytest.mark.parametrize("notification_server", ["mock-without-actions"], indirect=True)
def test_without_actions_the_next_focus_is_the_click(launch_product, main_window, page, private_bus,
                                                     notification_server):
    # A server without actions never reports a click: the user comes back
    # to the window another way (here by starting the program again), and
    # the window's next focus after notifications raised in the background
    # counts as a click on the newest.
    main_window["hide_on_close"] = True
    product = launch_product(env=private_bus.env())
    window = product.wait_visible(MAIN)[0]
    wait_in_front(product, page, window)
    X.request_close(window)
    product.wait_hidden(MAIN)
    for note in (OLDER, NEWER):
        assert page.notify(note) == {"event": "show", "focused": False}
        notification_server.shows(note)

    since = heard_so_far(page)
    assert launch_product(env=private_bus.env()).wait_exit() == 0
    page.wait_click(NEWER)
    state = wait_back_and_settled(product, page, window, since)
    assert clicks(state) == ["click newer"], state
