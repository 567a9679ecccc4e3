"""The recovery page: a site that cannot be reached shows a page with a button
that tries again, and a content process that keeps dying is reloaded at most
twice a minute before the recovery page takes over."""
import os
import signal
import socket
import threading
from pathlib import Path

from harness import HANG, X, wait_until
from harness.product import MAIN_TITLE, holds_for, reported_loads, wait_load_reported
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
QUIET_SPAN = 3.0  # seconds in which an automatic reload would have shown


class ClosingServer:
    """Accepts connections and closes them unanswered, so every load from it
    fails; once healed, it answers with a redirect to `target`. Counts the
    connections it accepted."""

    def __init__(self):
        self._socket = socket.socket()
        self._socket.bind(("127.0.0.1", 0))
        self._socket.listen(16)
        self.port = self._socket.getsockname()[1]
        self.connections = 0
        self.target = None
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def heal(self, target):
        self.target = target

    def _serve(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            with connection:
                self.connections += 1
                if self.target is None:
                    continue
                connection.settimeout(5)
                try:
                    connection.recv(65536)
                    connection.sendall(f"HTTP/1.1 302 Found\r\nLocation: {self.target}\r\n"
                                       "Content-Length: 0\r\nConnection: close\r\n\r\n".encode())
                except OSError:
                    pass

    def close(self):
        self._socket.close()


def web_processes(pid):
    """The ids of the web content processes among the descendants of `pid`."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            comm = (entry / "comm").read_text().strip()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append((int(entry.name), comm))
    found, pending = [], [pid]
    while pending:
        for child, comm in children.get(pending.pop(), []):
            pending.append(child)
            if comm.startswith("WebKitWebProces"):
                found.append(child)
    return found


def kill_web_processes(product):
    """Ends the product's web content processes, as a crash would."""
    victims = wait_until(lambda: web_processes(product.pid), HANG, "a web content process of the product",
                         details=product.describe)
    for victim in victims:
        os.kill(victim, signal.SIGKILL)


def wait_recovery_page(product):
    """Waits until the main window shows the recovery page, whose content is
    centred in the window with the middle of its button, dark on the light
    page, 50 pixels below the centre; returns the window and that point."""
    window = product.wait_visible(MAIN)[0]
    _, _, width, height = X.geometry(window)
    button = (width // 2, height // 2 + 50)
    wait_until(lambda: (colour := X.pixel(window, *button)) and max(colour) < 0x40, HANG,
               "the recovery page's button on the screen",
               details=lambda: f"colour there: {X.pixel(window, *button)}\n{product.describe()}")
    return window, button


def press_try_again(product):
    """Clicks the recovery page's button once it is shown. A click on any
    other page (the site's own) does nothing."""
    window, button = wait_recovery_page(product)
    X.click(window, *button)


def test_unreachable_site_shows_the_recovery_page_that_tries_again(launch_product, server, main_window):
    site = ClosingServer()
    try:
        main_window["url"] = site.url(MAIN_PAGE)
        product = launch_product()
        wait_until(lambda: site.connections >= 1, HANG, "the site to be asked", details=product.describe)
        # The failure is shown, not retried on its own.
        wait_recovery_page(product)
        settled = site.connections
        holds_for(lambda: site.connections == settled, QUIET_SPAN, "no retry without the user",
                  details=product.describe)

        site.heal(server.url(MAIN_PAGE))
        press_try_again(product)
        # The button reloads the address that failed, which now leads on to the page.
        wait_load_reported(server, MAIN_PAGE)
        assert site.connections > settled
        assert product.lumo_lines() == []
    finally:
        site.close()


def test_dying_content_process_is_reloaded_twice_then_recovered(launch_product, server):
    product = launch_product()
    wait_load_reported(server, MAIN_PAGE)
    product.wait_visible(MAIN)

    for loads in (2, 3):
        kill_web_processes(product)
        wait_load_reported(server, MAIN_PAGE, count=loads)

    # The third death within the minute gets the recovery page, not a reload.
    kill_web_processes(product)
    holds_for(lambda: len(reported_loads(server)) == 3, QUIET_SPAN, "no third automatic reload",
              details=product.describe)
    # Its button reloads the address the window showed.
    press_try_again(product)
    wait_load_reported(server, MAIN_PAGE, count=4)
    assert product.running()
    assert product.lumo_lines() == []
