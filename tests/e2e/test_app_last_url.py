"""The last address of the main window: written when it is closed, restored
at the next start, and left alone where the configuration rules it out or the
file holds no usable address."""
import pytest

from harness import X, wait_until
from harness.product import MAIN_TITLE, last_url_file, request_paths, site_page, wait_load_reported
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
SECOND_PAGE = "/second.html?step=2"
ELSEWHERE = "/elsewhere.html"


def close_main_window(product, hide_on_close):
    X.request_close(product.wait_visible(MAIN)[0])
    if hide_on_close:
        product.wait_hidden(MAIN)
    else:
        assert product.wait_exit() == 0


def pages_loaded_since(server, mark):
    """The site's pages requested after the first `mark` requests."""
    return [path for path in request_paths(server)[mark:] if path.endswith(".html") or ".html?" in path]


@pytest.mark.parametrize("hide_on_close", [False, True])
def test_last_address_is_written_on_close_and_restored(launch_product, server, main_window, home,
                                                       hide_on_close):
    # The configured page moves on by itself: the address to come back to is
    # the one shown at the close, not the configured one.
    server.route(MAIN_PAGE, site_page("main page", f'location.assign("{SECOND_PAGE}");'))
    server.route("/second.html", site_page("second page"))
    main_window["hide_on_close"] = hide_on_close
    first = launch_product()
    wait_load_reported(server, SECOND_PAGE)
    close_main_window(first, hide_on_close)
    # Also when the close only hides the window.
    saved = wait_until(lambda: last_url_file(home).is_file() and last_url_file(home).read_text(), 10,
                       "the last address to be written")
    assert saved == server.url(SECOND_PAGE)
    first.stop()

    mark = len(request_paths(server))
    second = launch_product()
    wait_load_reported(server, SECOND_PAGE, count=2)
    second.wait_visible(MAIN)
    assert pages_loaded_since(server, mark) == [SECOND_PAGE]
    assert first.lumo_lines() == second.lumo_lines() == []


def configured_rows():
    """(window settings, file content before the start (text, or a function of
    the server), page the main window starts on, file content after the close
    (None: unchanged))."""
    elsewhere = lambda s: s.url(ELSEWHERE)  # noqa: E731
    configured = lambda s: s.url(MAIN_PAGE)  # noqa: E731
    return {
        "incognito": ({"incognito": True}, elsewhere, MAIN_PAGE, None),
        "local content": ({"url_type": "local"}, elsewhere, MAIN_PAGE, None),
        "restoring off": ({"restore_last_url": False}, elsewhere, MAIN_PAGE, None),
        "ftp address": ({}, lambda s: f"ftp://{s.host}:{s.port}{ELSEWHERE}", MAIN_PAGE, configured),
        "plain words": ({}, lambda s: "not an address at all", MAIN_PAGE, configured),
        "empty file": ({}, lambda s: "", MAIN_PAGE, configured),
        "not UTF-8": ({}, lambda s: b"http://\xff\xfe/", MAIN_PAGE, configured),
        "line end after the address": ({}, lambda s: s.url(ELSEWHERE) + "\n", ELSEWHERE, elsewhere),
    }


@pytest.mark.parametrize("case", list(configured_rows()))
def test_last_address_is_used_only_when_configured_and_usable(launch_product, server, main_window, home, case):
    settings, before, start_page, after = configured_rows()[case]
    server.route(ELSEWHERE, site_page("elsewhere"))
    main_window.update(settings)
    content = before(server)
    last_url_file(home).parent.mkdir(parents=True)
    if isinstance(content, bytes):
        last_url_file(home).write_bytes(content)
    else:
        last_url_file(home).write_text(content)

    product = launch_product()
    wait_load_reported(server, start_page)
    assert pages_loaded_since(server, 0)[0] == start_page
    close_main_window(product, hide_on_close=False)

    expected = content if after is None else after(server)
    if isinstance(expected, bytes):
        assert last_url_file(home).read_bytes() == expected
    else:
        assert last_url_file(home).read_text() == expected
    # Only a file that cannot be read as text is worth a message.
    messages = product.lumo_lines()
    if case == "not UTF-8":
        assert len(messages) == 1 and messages[0].startswith("[Lumo] Could not read the last URL: ")
    else:
        assert messages == []
