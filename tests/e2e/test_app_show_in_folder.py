"""`reveal_download` answers with what the desktop did: the file shown by the
file manager (Thunar, the real org.freedesktop.FileManager1), the folder
opened by its default handler when there is no file manager, or the error
when neither could show it. Each test runs on a bus of its own, where no
file manager is started on demand."""
import os
import subprocess
from pathlib import Path

import pytest

from harness import HANG, wait_until
from harness.page_steps import page_steps  # noqa: F401  (fixture)
from harness.private_bus import private_bus, wait_name_owned  # noqa: F401  (fixture)
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)
from test_app_session_bus import no_folder_handler


def folder_handler(home, tmp_path):
    """Makes a script the default handler of folders; returns the file it
    appends each address it gets to."""
    opened = Path(tmp_path) / "folders-opened.txt"
    script = Path(tmp_path) / "folder-handler.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    script.chmod(0o755)
    apps = Path(home["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "lumo-test-folders.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=test folders\nExec={script} %u\nMimeType=inode/directory;\n")
    (Path(home["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\ninode/directory=lumo-test-folders.desktop\n")
    return opened


class Thunar:
    """Thunar serving org.freedesktop.FileManager1 on the bus at `address`,
    with a home of its own."""

    def __init__(self, address, folder):
        home = Path(folder)
        env = {"HOME": home, "XDG_CONFIG_HOME": home / ".config", "XDG_DATA_HOME": home / ".local/share",
               "XDG_CACHE_HOME": home / ".cache"}
        for path in env.values():
            path.mkdir(parents=True, exist_ok=True)
        env = {**os.environ, **{k: str(v) for k, v in env.items()}, "DBUS_SESSION_BUS_ADDRESS": address}
        self.proc = subprocess.Popen(["thunar", "--daemon"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_name_owned(address, "org.freedesktop.FileManager1")

    def windows(self, name):
        """Its visible windows titled like `name`."""
        argv = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name", name]
        return subprocess.run(argv, capture_output=True, text=True, timeout=HANG).stdout.split()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)


@pytest.fixture
def downloaded(launch_product, server, app_config, home, tmp_path, private_bus, page_steps):
    """The program on the test's own bus with report.txt downloaded into
    downloads/: (page steps, path of the file, product)."""

    def launch():
        folder = tmp_path / "downloads"
        app_config["download_dir"] = str(folder)
        server.route("/files/report.txt", b"report", content_type="text/plain")
        steps = page_steps(MAIN_PAGE)
        product = launch_product(env=private_bus.env())
        assert steps.run(["download_file", {"params": {"url": server.url("/files/report.txt"),
                                                       "filename": "report.txt", "language": "en"}}]) == [{"ok": None}]
        return steps, folder / "report.txt", product

    return launch


@pytest.fixture
def thunar(private_bus, tmp_path):
    manager = Thunar(private_bus.address, tmp_path / "thunar-home")
    yield manager
    manager.stop()


@pytest.mark.parametrize("file", ["kept", "deleted"])
def test_thunar_shows_the_download_or_says_why_not(downloaded, home, tmp_path, thunar, file):
    opened = folder_handler(home, tmp_path)
    steps, path, product = downloaded()
    title = f"^{path.parent.name} - "
    if file == "deleted":
        path.unlink()
        [reply] = steps.run(["reveal_download", {}])
        # Thunar's own words, and no folder opened in its place.
        assert reply["error"].startswith(f"Failed to show {path} in its folder: "), reply
        assert "No such file or directory" in reply["error"], reply
        assert thunar.windows(title) == []
    else:
        assert steps.run(["reveal_download", {}]) == [{"ok": None}]
        wait_until(lambda: thunar.windows(title), 20, "Thunar's window on the download folder",
                   details=product.describe)
    assert not opened.exists()
    assert product.running()


@pytest.mark.parametrize("handler", ["a folder handler", "none"])
def test_without_a_file_manager_the_folder_opens_or_the_page_hears_why_not(downloaded, home, tmp_path, handler):
    if handler == "none":
        no_folder_handler(home)
    else:
        opened = folder_handler(home, tmp_path)
    steps, path, product = downloaded()
    [reply] = steps.run(["reveal_download", {}])
    if handler == "none":
        assert reply["error"].startswith(f"Failed to show {path} in its folder: "), reply
        # Both failures are named: the folder's and the file manager's.
        assert "inode/directory" in reply["error"] and "org.freedesktop.FileManager1" in reply["error"], reply
    else:
        assert reply == {"ok": None}
        wait_until(lambda: opened.exists() and opened.read_text().splitlines(), 20, "the folder handler's address")
        assert opened.read_text().splitlines() == [str(path.parent)]
    assert product.running()
