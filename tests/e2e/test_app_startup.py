"""Start-up that cannot go on: the program prints why and aborts; and what
a start costs the program's own process."""
import json
import os
import re
import signal
from pathlib import Path

import pytest

from harness import HANG, wait_until
from harness.product import MAIN_TITLE
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

BROKEN_JSON = '{"windows": [}'


def no_window(docs):
    docs[0]["windows"] = []


def broken_app_config(docs):
    docs[0] = BROKEN_JSON


def broken_build_config(docs):
    docs[1] = BROKEN_JSON


def both_broken(docs):
    docs[0] = docs[1] = BROKEN_JSON


def trailing_text(docs):
    docs[0] = json.dumps(docs[0]) + " trailing"


def ftp_site(docs):
    docs[0]["windows"][0]["url"] = "ftp://127.0.0.1/"


def site_without_host(docs):
    docs[0]["windows"][0]["url"] = "about:blank"


# The reader's message, with where it stopped.
PARSE_FAILURE = r"Failed to parse lumo config: .*line \d+.*column \d+.*"

# (change to the documents, a regular expression one stderr line must match,
# one no line may match).
FAILURES = {
    "no window": (no_window, r"index out of bounds: the len is 0 but the index is 0", None),
    "application configuration broken": (broken_app_config, PARSE_FAILURE, None),
    "text after the application configuration": (trailing_text, PARSE_FAILURE, None),
    # The build configuration is read only after the application's.
    "both broken": (both_broken, PARSE_FAILURE, r"(?i)build config"),
    "build configuration broken": (broken_build_config, r"(?i).*build config.*: .+", r"lumo config"),
    "site not on http or https": (ftp_site, r".*Remote IPC requires a literal HTTP or HTTPS origin", None),
    "site without a host": (site_without_host, r".*Remote IPC requires a hostname", None),
}


@pytest.mark.parametrize("case", list(FAILURES))
def test_start_up_failure_aborts_with_its_reason(launch_product, documents, case):
    change, expected, unexpected = FAILURES[case]
    change(documents)
    product = launch_product()
    assert product.wait_exit() == -signal.SIGABRT
    lines = product.stderr_lines()
    assert any(re.fullmatch(expected, line) for line in lines), product.describe()
    if unexpected:
        assert not any(re.search(unexpected, line) for line in lines), product.describe()


# A document read whole: text after a NUL byte is still text after the
# document, which the JSON library would take for the end. (document index,
# exit status, the failure line.)
AFTER_A_NUL = {
    "build configuration": (1, -signal.SIGABRT,
                            r"Failed to parse build config: trailing characters at line \d+ column \d+"),
    "capability document": (2, 1, r"\[Lumo\] Failed to build the application: invalid capability document: "
                                  r"capability: trailing characters at line \d+ column \d+"),
}


@pytest.mark.parametrize("case", list(AFTER_A_NUL))
def test_text_after_a_nul_byte_is_refused_at_start(launch_product, documents, case):
    index, status, expected = AFTER_A_NUL[case]
    documents[index] = json.dumps(documents[index], indent=1) + '\0{"b"'
    product = launch_product()
    assert product.wait_exit() == status, product.describe()
    assert any(re.fullmatch(expected, line) for line in product.stderr_lines()), product.describe()


# A page that calls nothing until the test lets it: then it makes one call.
QUIET_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>quiet page</title></head>
<body><p>quiet</p>
<script>
  addEventListener("load", async () => {
    await fetch("/result/quiet-loaded", {method: "POST", body: "{}"});
    await fetch("/go");
    await window.__SHELL_INTERNALS__.invoke("plugin:window|is_fullscreen").catch(() => null);
    fetch("/result/called", {method: "POST", body: "{}"});
  });
</script>
</body></html>"""


@pytest.fixture
def js_context_probe():
    path = os.environ.get("LUMO_TEST_JS_CONTEXT_PROBE")
    if not path or not Path(path).is_file():
        pytest.skip("the js_context_probe library is not built (LUMO_TEST_JS_CONTEXT_PROBE)")
    return path


def test_a_page_that_never_calls_brings_no_javascript_into_the_program(
        launch_product, documents, server, gate, tmp_path, js_context_probe):
    """The engine's JavaScript environment in the program's own process costs
    megabytes; a page that never calls the native side must not bring it
    there, and its first call must."""
    server.route("/quiet.html", QUIET_PAGE)
    go = gate("/go", "")
    documents[0]["windows"][0]["url"] = server.url("/quiet.html")
    log = tmp_path / "js-contexts.log"
    product = launch_product(env={"LD_PRELOAD": js_context_probe, "LUMO_TEST_JS_CONTEXT_LOG": str(log)})

    def contexts_of_program():
        return str(product.pid) in (log.read_text().split() if log.exists() else [])

    server.wait_request("/result/quiet-loaded")
    product.wait_visible(f"^{MAIN_TITLE}$")
    assert not contexts_of_program(), product.describe()

    # The call that follows does bring it: the probe sees what it should.
    go.open()
    server.wait_request("/result/called")
    wait_until(contexts_of_program, HANG, "the program's context for the page's call", details=product.describe)

