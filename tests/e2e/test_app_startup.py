"""Start-up that cannot go on: the program prints why and aborts."""
import json
import re
import signal

import pytest

from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, main_window, product_binary)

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
