"""The main window's first reveal and its close: shown once its first page has
loaded, at 3 s at the latest, never for about:blank, never a second time;
a close hides it or ends the program."""
import pytest

from harness import HANG, X
from harness.product import MAIN_TITLE, holds_for, site_page, wait_load_reported
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

# The fallback shows the main window 3 s after set-up, which comes after the
# launch: a reveal by the fallback is never seen earlier than this.
FALLBACK = 3.0
MAIN = f"^{MAIN_TITLE}$"
# The reveal by the load can be told from the fallback's only when the engine
# asks for the page before the fallback has shown the window.
FALLBACK_FIRST = ("the fallback showed the window before the engine asked for the page: "
                  "this machine is too slow to tell the reveal by the load from it")


def since_launch(product, moment):
    return moment - product.started_at


@pytest.mark.parametrize("page", ["answered", "held", "never answered", "about:blank"])
def test_first_reveal(launch_product, server, main_window, gate, page):
    if page == "about:blank":
        # Only local content may start on an address without a host.
        main_window.update(url="about:blank", url_type="local")
    else:
        served = gate(MAIN_PAGE, site_page("main page"))
        if page == "answered":
            served.open()
    product = launch_product()

    if page == "held":
        # Shown by the finished load: not while it is held, and long before
        # the fallback (started by set-up before the page was requested).
        assert served.arrived.wait(HANG), product.describe()
        if product.windows(name=MAIN):
            pytest.skip(FALLBACK_FIRST)
        released_at = product.elapsed()
        served.open()
        shown_at = product.first_visible_at(MAIN)
        assert released_at < shown_at < since_launch(product, served.arrived_at) + FALLBACK - 1.0
        wait_load_reported(server, MAIN_PAGE)
    elif page == "answered":
        shown_at = product.first_visible_at(MAIN)
        wait_load_reported(server, MAIN_PAGE)
        if shown_at < since_launch(product, served.arrived_at):
            pytest.skip(FALLBACK_FIRST)
        assert shown_at < since_launch(product, served.arrived_at) + FALLBACK - 1.0
    else:
        # A load that never finishes, or one of about:blank, leaves it to the
        # fallback.
        shown_at = product.first_visible_at(MAIN)
        assert FALLBACK <= shown_at
        if page == "never answered":
            # Set-up, which starts the fallback, comes before the engine asks
            # for the page (when the window may long be shown).
            assert served.arrived.wait(HANG), product.describe()
            assert shown_at < since_launch(product, served.arrived_at) + FALLBACK + 1.0
        # With about:blank nothing outside marks set-up, and a loaded machine
        # may take any time to reach it from the launch: the fallback's delay
        # is held against the page's request above.
    assert product.running()
    assert product.lumo_lines() == []


@pytest.mark.parametrize("hide_on_close", [True, False])
def test_close_of_the_main_window(launch_product, main_window, hide_on_close):
    main_window["hide_on_close"] = hide_on_close
    product = launch_product()
    window = product.wait_visible(MAIN)[0]

    X.request_close(window)
    if hide_on_close:
        product.wait_hidden(MAIN)
        # Hidden, not closed: the window and the program are still there.
        assert window in product.windows(visible=False)
        assert product.running()
    else:
        assert product.wait_exit() == 0
    assert product.lumo_lines() == []


@pytest.mark.parametrize("first_reveal", ["by the load", "by the fallback"])
def test_main_window_hidden_by_the_user_is_never_revealed_again(launch_product, server, main_window, gate,
                                                                first_reveal):
    # The page reloads itself once the test opens `reload_signal`, after the
    # user has hidden the window; with a held page, the first finished load
    # itself comes after the hide.
    reload_signal = gate("/reload-signal", "")
    page = site_page("main page", """
        if (!sessionStorage.getItem("reloaded"))
          fetch("/reload-signal").then(() => {
            sessionStorage.setItem("reloaded", "1");
            location.reload();
          });""")
    if first_reveal == "by the load":
        server.route(MAIN_PAGE, page)
    else:
        held = gate(MAIN_PAGE, page)
    main_window["hide_on_close"] = True
    product = launch_product()
    if first_reveal == "by the fallback":
        assert product.first_visible_at(MAIN) >= FALLBACK
    window = product.wait_visible(MAIN)[0]
    X.request_close(window)
    product.wait_hidden(MAIN)

    if first_reveal == "by the fallback":
        held.open()
    # The reload must follow the first load's report, or it takes its place;
    # a slow machine may show the window by the fallback before that report.
    wait_load_reported(server, MAIN_PAGE)
    reload_signal.open()
    wait_load_reported(server, MAIN_PAGE, count=2)
    # Neither a later load nor the fallback, when it is still due, brings it
    # back.
    holds_for(lambda: not product.windows(name=MAIN), max(FALLBACK + 0.5 - product.elapsed(), 1.0),
              "the hidden main window staying hidden", details=product.describe)
    assert window in product.windows(visible=False)
    assert product.running()
