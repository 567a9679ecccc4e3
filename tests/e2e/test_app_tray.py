"""The tray: its menu as the desktop's tray host sees it over D-Bus
(com.canonical.dbusmenu), and what each item does to the program's windows."""
import json
import subprocess
from pathlib import Path

import dbus
import pytest
from dbusmock import DBusTestCase

from harness import HANG, wait_until
from harness.mocked_service import MockedService
from harness.product import IDENTIFIER, MAIN_TITLE, wait_load_reported, window_state_file
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, product_binary)

MAIN = f"^{MAIN_TITLE}$"
WATCHER_TEMPLATE = Path(__file__).resolve().parent / "harness" / "status_notifier_watcher.py"
WATCHER = "org.kde.StatusNotifierWatcher"
MENU_IFACE = "com.canonical.dbusmenu"
# How long a call to the program may wait for its answer: a loaded machine
# may take seconds, and only a program that never answers takes this long.
CALL_TIMEOUT = HANG


class TrayHost(MockedService):
    """The desktop's side of the tray: a mocked watcher that items register
    with, and the registered items' menus."""

    def __init__(self):
        self.proc, watcher = DBusTestCase.spawn_server_template(str(WATCHER_TEMPLATE), {},
                                                                stdout=subprocess.DEVNULL)
        self.watcher = dbus.Interface(watcher, dbus.PROPERTIES_IFACE)
        self.bus = dbus.SessionBus()

    def items(self):
        """The registered items: (bus name, object path) each."""
        listed = self.watcher.Get(WATCHER, "RegisteredStatusNotifierItems")
        return [tuple(str(item).split("/", 1)) for item in listed]

    def item_properties(self, name, path):
        item = self.bus.get_object(name, "/" + path, introspect=False)
        return item.GetAll("org.kde.StatusNotifierItem", dbus_interface=dbus.PROPERTIES_IFACE,
                           timeout=CALL_TIMEOUT)

    def menu(self, name, menu_path):
        """The top level of the menu: [(item id, label)] of its visible entries."""
        menu = self.bus.get_object(name, menu_path, introspect=False)
        _revision, (_id, _props, children) = menu.GetLayout(
            0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_IFACE, timeout=CALL_TIMEOUT)
        return [(int(child_id), str(props.get("label", ""))) for child_id, props, _ in children
                if props.get("visible", True)]

    def click(self, name, menu_path, item_id, await_reply=True):
        """Activates an entry as a tray host does on a click. An entry that
        ends the program may take the answer with it: then the reply is not
        awaited."""
        self.bus.get_object(name, menu_path, introspect=False).Event(
            dbus.Int32(item_id), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
            dbus_interface=MENU_IFACE, timeout=CALL_TIMEOUT, ignore_reply=not await_reply)


@pytest.fixture
def tray_host():
    host = TrayHost()
    yield host
    host.stop()


@pytest.mark.parametrize("multi_window, locale, labels", [
    (False, "C.UTF-8", ["Hide", "Show", "Quit"]),
    (True, "zh_TW.UTF-8", ["新增視窗", "隱藏", "顯示", "結束"]),
])
def test_tray_menu_drives_the_windows(launch_product, app_config, server, home, tray_host,
                                      multi_window, locale, labels):
    app_config["system_tray"] = {"macos": False, "linux": True, "windows": False}
    app_config["multi_window"] = multi_window
    product = launch_product(env={"LC_ALL": locale})
    product.wait_visible(MAIN)

    (name, path), = wait_until(tray_host.items, HANG, "a registered tray item", details=product.describe)
    props = tray_host.item_properties(name, path)
    # The shell's own icon from the build configuration is replaced.
    assert str(props["Id"]) != "lumo-tray"
    menu_path = str(props["Menu"])
    entries = tray_host.menu(name, menu_path)
    assert [label for _id, label in entries] == labels
    ids = dict(zip(["tray_new_window", "hide_app", "show_app", "quit"][-len(entries):],
                   [item_id for item_id, _label in entries]))

    windows = 1
    if multi_window:
        tray_host.click(name, menu_path, ids["tray_new_window"])
        wait_load_reported(server, MAIN_PAGE, label="lumo-1")
        windows = 2
        product.wait_visible(MAIN, count=windows)

    tray_host.click(name, menu_path, ids["hide_app"])
    product.wait_hidden()
    tray_host.click(name, menu_path, ids["show_app"])
    product.wait_visible(MAIN, count=windows)

    tray_host.click(name, menu_path, ids["quit"], await_reply=False)
    assert product.wait_exit() == 0
    stored = json.loads(window_state_file(home).read_text())
    assert set(stored) == ({"lumo", "lumo-1"} if multi_window else {"lumo"})
    assert product.lumo_lines() == []


@pytest.fixture
def private_folders(tmp_path):
    """A temporary folder and a runtime folder of the test's own, for the
    program to be seen in: {"TMPDIR": ..., "XDG_RUNTIME_DIR": ...}."""
    folders = {"TMPDIR": tmp_path / "tmp", "XDG_RUNTIME_DIR": tmp_path / "runtime"}
    for folder in folders.values():
        folder.mkdir(mode=0o700)
    return {name: str(folder) for name, folder in folders.items()}


def files_under(folder):
    return sorted(str(path.relative_to(folder)) for path in Path(folder).rglob("*"))


def test_without_the_tray_nothing_of_a_tray_is_loaded_or_written(launch_product, app_config, private_folders):
    app_config["system_tray"] = {"macos": False, "linux": False, "windows": True}
    product = launch_product(env=private_folders)
    product.wait_visible(MAIN)
    indicator_loaded = "appindicator" in Path(f"/proc/{product.pid}/maps").read_text()
    assert not indicator_loaded
    assert files_under(private_folders["TMPDIR"]) == []
    # (The desktop's settings store keeps its own file in the runtime folder.)
    assert not (Path(private_folders["XDG_RUNTIME_DIR"]) / IDENTIFIER).exists()


def test_the_tray_icon_file_is_one_file_in_the_runtime_folder(launch_product, app_config, tray_host,
                                                             private_folders):
    app_config["system_tray"] = {"macos": False, "linux": True, "windows": False}
    runtime = Path(private_folders["XDG_RUNTIME_DIR"])
    for _run in range(2):
        # (The mocked host keeps the items of programs that are gone.)
        earlier = set(tray_host.items())
        product = launch_product(env=private_folders)
        product.wait_visible(MAIN)
        (name, path), = wait_until(lambda: list(set(tray_host.items()) - earlier), HANG,
                                   "a registered tray item", details=product.describe)
        props = tray_host.item_properties(name, path)
        icon = Path(str(props["IconThemePath"])) / (str(props["IconName"]) + ".png")
        # The host reads the icon from the file the item names, complete.
        assert icon.is_file() and icon.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
        assert icon.parent == runtime / IDENTIFIER
        ids = dict(zip(["hide_app", "show_app", "quit"],
                       [item_id for item_id, _label in tray_host.menu(name, str(props["Menu"]))]))
        tray_host.click(name, str(props["Menu"]), ids["quit"], await_reply=False)
        assert product.wait_exit() == 0
        # Nothing in the temporary folder; the same single file each start.
        assert files_under(private_folders["TMPDIR"]) == []
        assert files_under(runtime / IDENTIFIER) == [icon.name]
