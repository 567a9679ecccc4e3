"""The session ends the program with a signal (SIGTERM at logout, SIGINT from
a terminal, SIGHUP when the terminal goes): it must end as the tray's Quit
ends it, with the window state and the last address written and status 0."""
import json
import os
import signal

import pytest

from harness.product import MAIN_TITLE, last_url_file, site_page, wait_load_reported, window_state_file
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
MOVED_ON = "/moved-on.html?step=2"


@pytest.mark.parametrize("signum, to_group", [
    (signal.SIGTERM, False),
    (signal.SIGINT, False),
    (signal.SIGHUP, False),
    # Ctrl+C in a terminal: the engine's processes get the signal as well and
    # end at once, while the program still has its state to write.
    (signal.SIGINT, True),
], ids=["SIGTERM", "SIGINT", "SIGHUP", "SIGINT to the process group"])
def test_a_signal_ends_the_program_as_quit_does(launch_product, server, home, signum, to_group):
    # The page moves on by itself, so the saved address is the shown one,
    # not the configured one.
    server.route(MAIN_PAGE, site_page("main page", f'location.assign("{MOVED_ON}");'))
    server.route("/moved-on.html", site_page("moved on"))
    product = launch_product(own_session=to_group)
    wait_load_reported(server, MOVED_ON)
    product.wait_visible(MAIN)
    assert not window_state_file(home).exists() and not last_url_file(home).exists()

    if to_group:
        os.killpg(product.pid, signum)
    else:
        product.proc.send_signal(signum)
    assert product.wait_exit() == 0

    assert last_url_file(home).read_text() == server.url(MOVED_ON)
    saved = json.loads(window_state_file(home).read_text())["lumo"]
    # Visibility is only written by the explicit save of Quit.
    assert saved.get("visible") is True, saved
    assert product.lumo_lines() == []
