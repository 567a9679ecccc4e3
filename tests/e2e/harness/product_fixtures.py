"""Fixtures for the tests of the product program (test_app_*.py import them).

$LUMO_TEST_PRODUCT names the program (default: build/tests/lumo-orbitdesk-test).
Every launch of a test shares that test's `home` (HOME and XDG folders from
conftest.py), so the last address and the window-state file carry over from
one launch to the next within a test and never between tests."""
import os
from pathlib import Path

import pytest

from harness.product import SOURCE_DIR, Gate, Product, product_documents, site_page

MAIN_PAGE = "/app.html"


@pytest.fixture(scope="session")
def product_binary():
    path = Path(os.environ.get("LUMO_TEST_PRODUCT", SOURCE_DIR / "build" / "tests" / "lumo-orbitdesk-test"))
    if not path.is_file():
        pytest.fail(f"product test program not found at {path}; build the target "
                    "lumo-orbitdesk-test or set LUMO_TEST_PRODUCT")
    return path


@pytest.fixture
def documents(server):
    """[application configuration, build configuration, capability document]
    with the main window on MAIN_PAGE of the server, a page that reports its
    load; the test changes them before launching."""
    server.route(MAIN_PAGE, site_page("main page"))
    return list(product_documents(server.url(MAIN_PAGE)))


@pytest.fixture
def app_config(documents):
    return documents[0]


@pytest.fixture
def main_window(app_config):
    """The first window configuration, the main window's."""
    return app_config["windows"][0]


@pytest.fixture
def launch_product(product_binary, tmp_path, home, documents):
    """launch_product(documents=None, env=None, own_session=False): starts the product; every
    program a test started is ended after it."""
    started = []

    def launch(docs=None, env=None, own_session=False):
        product = Product(product_binary, docs or documents, tmp_path, {**home, **(env or {})},
                          name=f"product{len(started) + 1}", own_session=own_session)
        started.append(product)
        return product.start()

    yield launch
    for product in reversed(started):
        product.stop()


@pytest.fixture
def gate(server):
    """gate(path, body): a route of the server whose answer waits until the
    test opens the returned Gate."""
    made = []

    def make(path, body):
        g = Gate(body)
        server.route(path, g)
        made.append(g)
        return g

    yield make
    for g in made:
        g.open()
