"""The product in the desktop: it follows the portal's colour scheme (the
mocked portal of conftest.py) and its global activation shortcut hides and
shows every window (a real X key grab, pressed with xdotool)."""
import json
import subprocess
import time

import pytest

from harness.product import MAIN_TITLE, holds_for, site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)
from harness.waiting import wait_until

MAIN = f"^{MAIN_TITLE}$"
SHORTCUT = "Ctrl+Alt+K"

# Reports whether the page prefers dark, at load and at every change.
SCHEME_PAGE = site_page("main page", """
  const query = matchMedia("(prefers-color-scheme: dark)");
  const report = () => fetch("/result/scheme", {method: "POST", body: JSON.stringify(query.matches)});
  report();
  query.addEventListener("change", report);
""")


@pytest.fixture
def portal(desktop_portal):
    desktop_portal.reset()
    yield desktop_portal
    desktop_portal.reset()


def scheme_reports(server):
    return [json.loads(r.body) for r in list(server.requests) if r.method == "POST" and r.route == "/result/scheme"]


def wait_scheme(server, dark, product):
    wait_until(lambda: scheme_reports(server)[-1:] == [dark], 10.0, f"the page to prefer {'dark' if dark else 'light'}",
               details=lambda: f"reports: {scheme_reports(server)}\n{product.describe()}")


@pytest.mark.parametrize("only_read", [False, True], ids=["ReadOne", "Read only"])
def test_colour_scheme_follows_the_portal(launch_product, server, portal, only_read):
    server.route(MAIN_PAGE, SCHEME_PAGE)
    portal.reset(scheme=1, only_read=only_read)
    product = launch_product()
    product.wait_visible(MAIN)
    # The first read turns the windows dark.
    wait_scheme(server, True, product)

    # Other settings, of this namespace or another, change nothing.
    portal.change(2, key="contrast")
    portal.change(2, namespace="org.gnome.desktop.interface", key="color-scheme")
    holds_for(lambda: scheme_reports(server)[-1] is True, 0.5, "the dark scheme",
              details=lambda: f"reports: {scheme_reports(server)}")

    portal.change(2)
    wait_scheme(server, False, product)
    portal.change(1)
    wait_scheme(server, True, product)
    # No preference, once running, follows the desktop: light under Xvfb.
    portal.change(0)
    wait_scheme(server, False, product)

    methods = portal.calls()
    assert methods[:1] == ["ReadOne"]
    assert ("Read" in methods) == only_read
    assert product.lumo_lines() == []


def test_no_preference_at_start_keeps_the_built_theme(launch_product, server, main_window, portal):
    server.route(MAIN_PAGE, SCHEME_PAGE)
    product = launch_product()
    product.wait_visible(MAIN)
    wait_until(lambda: "ReadOne" in portal.calls(), 10.0, "the portal to be read", details=product.describe)
    wait_until(lambda: scheme_reports(server), 10.0, "a scheme report", details=product.describe)
    assert scheme_reports(server) == [False]
    assert product.lumo_lines() == []


def test_forced_dark_mode_never_asks_the_portal(launch_product, server, main_window, portal):
    main_window["dark_mode"] = True
    server.route(MAIN_PAGE, SCHEME_PAGE)
    product = launch_product()
    product.wait_visible(MAIN)
    wait_until(lambda: scheme_reports(server), 10.0, "a scheme report", details=product.describe)
    holds_for(lambda: portal.calls() == [], 0.5, "a portal without calls")
    assert product.lumo_lines() == []


def press_shortcut():
    subprocess.run(["xdotool", "key", "--clearmodifiers", SHORTCUT.lower()],
                   check=True, timeout=20)
    return time.monotonic()


def test_activation_shortcut_toggles_the_windows(launch_product, app_config, main_window):
    main_window["activation_shortcut"] = SHORTCUT
    product = launch_product()
    product.wait_visible(MAIN)

    pressed = press_shortcut()
    product.wait_hidden(MAIN)
    # Strokes within 300 ms of an accepted one are ignored by design; the
    # next one must come later to count.
    time.sleep(max(0.0, 0.35 - (time.monotonic() - pressed)))
    press_shortcut()
    product.wait_visible(MAIN)
    assert product.running()
    assert product.lumo_lines() == []


@pytest.mark.parametrize("text, line", [
    ("Ctrl++K", "[Lumo] Invalid activation shortcut 'Ctrl++K': "),
    ("Ctrl+K+Shift", "[Lumo] Invalid activation shortcut 'Ctrl+K+Shift': "),
])
def test_invalid_shortcut_is_reported_and_the_program_runs_on(launch_product, main_window, text, line):
    main_window["activation_shortcut"] = text
    product = launch_product()
    product.wait_visible(MAIN)
    lines = product.lumo_lines()
    assert len(lines) == 1 and lines[0].startswith(line), lines
    assert product.running()


def test_a_shortcut_held_by_another_program_is_reported(launch_product, app_config, main_window):
    # Two programs at once, each with its own window and the same shortcut.
    app_config["multi_instance"] = True
    main_window["activation_shortcut"] = SHORTCUT
    first = launch_product()
    first.wait_visible(MAIN)
    second = launch_product()
    second.wait_visible(MAIN)
    expected = f"[Lumo] Failed to bind global shortcut '{SHORTCUT}': "
    wait_until(lambda: second.lumo_lines(), 5.0, "the bind failure line", details=second.describe)
    assert len(second.lumo_lines()) == 1 and second.lumo_lines()[0].startswith(expected), second.lumo_lines()
    assert first.lumo_lines() == []

    # The first program still owns the shortcut.
    press_shortcut()
    first.wait_hidden(MAIN)
    assert second.windows(name=MAIN)


class TrayHost:
    """A desktop tray: the StatusNotifierWatcher mocked with dbusmock; the
    tray's menu is driven through the item's own dbusmenu interface."""

    def __init__(self, desktop_portal_bus):
        import dbus
        from dbusmock import DBusTestCase, MOCK_IFACE
        self.dbus = dbus
        self.proc = DBusTestCase.spawn_server("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                              "org.kde.StatusNotifierWatcher", stdout=subprocess.DEVNULL)
        self.bus = dbus.SessionBus()
        self.mock = dbus.Interface(self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"),
                                   MOCK_IFACE)
        self.mock.AddProperties("org.kde.StatusNotifierWatcher", {
            "IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array([], signature="s")})
        self.mock.AddMethod("org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem", "s", "", "")
        self.mock.AddMethod("org.kde.StatusNotifierWatcher", "RegisterStatusNotifierHost", "s", "", "")

    def registered(self):
        return [(str(args[0])) for _ts, method, args in self.mock.GetCalls()
                if method == "RegisterStatusNotifierItem"]

    def items(self, service):
        """The registered items of `service` (a unique bus name): {object path: properties}."""
        found = {}
        for path in self.registered():
            item = self.bus.get_object(service, path, introspect=False)
            props = item.GetAll("org.kde.StatusNotifierItem", dbus_interface=self.dbus.PROPERTIES_IFACE)
            found[path] = props
        return found

    def menu(self, service, item_props):
        menu = self.bus.get_object(service, str(item_props["Menu"]), introspect=False)
        _rev, layout = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
        return menu, [(int(child[0]), str(child[1].get("label", ""))) for child in layout[2]]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)


def bus_owner(pid):
    import dbus
    bus = dbus.SessionBus()
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    for name in daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
        if name.startswith(":"):
            try:
                if daemon.GetConnectionUnixProcessID(name, dbus_interface="org.freedesktop.DBus") == pid:
                    return str(name)
            except Exception:  # noqa: BLE001  (a name that just left)
                pass
    return None


@pytest.mark.parametrize("multi_window, locale, labels", [
    (False, "C.UTF-8", ["Hide", "Show", "Quit"]),
    (True, "zh_TW.UTF-8", ["新增視窗", "隱藏", "顯示", "結束"]),
])
def test_tray_menu_hides_shows_and_quits(launch_product, app_config, multi_window, locale, labels):
    import ctypes.util
    if not ctypes.util.find_library("ayatana-appindicator3"):
        pytest.skip("libayatana-appindicator3-1 is not installed")
    host = TrayHost(None)
    try:
        app_config["system_tray"]["linux"] = True
        app_config["multi_window"] = multi_window
        product = launch_product(env={"LC_ALL": locale})
        product.wait_visible(MAIN)
        # The shell's own icon "lumo-tray" is gone: one item is left.
        service = wait_until(lambda: bus_owner(product.pid), 10.0, "the program on the bus")
        items = wait_until(lambda: (found := {p: v for p, v in host.items(service).items()})
                           and len(found) == 1 and found, 10.0, "one tray item",
                           details=lambda: f"registered: {host.registered()}")
        (props,) = items.values()
        assert str(props["Id"]) != "lumo-tray"
        menu, entries = host.menu(service, props)
        assert [label for _id, label in entries] == labels
        ids = {label: item for item, label in entries}

        def click(label):
            menu.Event(ids[label], "clicked", host.dbus.Int32(0, variant_level=1), host.dbus.UInt32(0),
                       dbus_interface="com.canonical.dbusmenu")

        click(labels[-3])  # hide
        product.wait_hidden(MAIN)
        click(labels[-2])  # show
        product.wait_visible(MAIN)
        click(labels[-1])  # quit
        assert product.wait_exit() == 0
        assert product.lumo_lines() == []
    finally:
        host.stop()
