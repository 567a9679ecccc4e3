"""The session bus going away and coming back while the program runs: it
costs only what needs the bus, each such call failing at once with its own
error, and once a new bus listens at the same address the next calls use it."""
from pathlib import Path

import pytest

from harness import NotificationDaemon, wait_until
from harness.file_manager import FileManager
from harness.launcher_entry import LauncherEntryWatcher
from harness.page_steps import page_steps  # noqa: F401  (fixture)
from harness.private_bus import private_bus  # noqa: F401  (fixture)
from harness.product import IDENTIFIER
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

OUTCOME = {"nativeClick": False, "suppressed": False}
NOTIFICATION = ["send_notification", {"params": {"id": "bus-1", "title": "Bus", "body": "b", "icon": ""}}]
# Well below the bus's 25 s timeout, which a call that hangs would run into.
PROMPT = 15


def no_folder_handler(home):
    """Leaves the program without a default handler for folders, so that a
    file the file manager cannot show is not shown by opening its folder."""
    (Path(home["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Removed Associations]\ninode/directory=thunar.desktop;\n")


# With a tray the tray library holds on to the connection it took from GLib,
# the one the bus took with it.
@pytest.mark.parametrize("tray", [False, True])
def test_the_session_bus_going_away_and_coming_back(launch_product, server, app_config, home, tmp_path,
                                                    private_bus, page_steps, tray):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    app_config["system_tray"] = {"macos": False, "linux": tray, "windows": False}
    no_folder_handler(home)
    server.route("/files/report.txt", b"report", content_type="text/plain")
    steps = page_steps(MAIN_PAGE)
    product = launch_product(env=private_bus.env())
    assert steps.run(["download_file", {"params": {"url": server.url("/files/report.txt"), "filename": "report.txt",
                                                   "language": "en"}}]) == [{"ok": None}]
    # Each of them uses the bus once before it goes.
    with private_bus.as_session_bus():
        services = [NotificationDaemon(), FileManager()]
    assert steps.run(NOTIFICATION, ["reveal_download", {}], ["set_dock_badge", {"count": 2}]) == [
        {"ok": OUTCOME}, {"ok": None}, {"ok": None}]

    private_bus.kill()
    for service in services:
        service.stop()
    # The program runs on; what needs the bus fails at once with its error,
    # the rest works as before.
    replies = steps.run(NOTIFICATION, ["reveal_download", {}], ["set_dock_badge", {"count": 3}],
                        ["set_zoom", {"percent": 120}], timeout=PROMPT, details=lambda: product.describe() + "\n" + server._describe())
    assert product.running()
    assert replies[0]["error"].startswith("Failed to show notification: "), replies
    assert replies[1]["error"].startswith(f"Failed to show {folder / 'report.txt'} in its folder: "), replies
    assert replies[2:] == [{"ok": None}, {"ok": None}], replies
    # The launcher entry's count is a broadcast that nobody need answer: its
    # loss is only written out.
    wait_until(lambda: any(line.startswith("[shell] The launcher entry update was not sent: ")
                           for line in product.stderr_lines()), 10, "the badge's error on standard error",
               details=product.describe)

    private_bus.start()
    with private_bus.as_session_bus():
        notifications, file_manager = NotificationDaemon(), FileManager()
    launcher = LauncherEntryWatcher(private_bus.address)
    try:
        assert steps.run(NOTIFICATION, ["reveal_download", {}], ["set_dock_badge", {"count": 4}],
                         details=product.describe) == [
            {"ok": OUTCOME}, {"ok": None}, {"ok": None}]
        assert [n["summary"] for n in notifications.notifications()] == ["Bus"]
        assert file_manager.shown() == [[(folder / "report.txt").as_uri()]]
        wait_until(lambda: (f"application://{IDENTIFIER}.desktop", 4, True) in launcher.seen(), 10,
                   "the badge's update on the new bus", details=lambda: f"seen: {launcher.seen()}")
    finally:
        launcher.stop()
        notifications.stop()
        file_manager.stop()
    assert product.running()
