"""Start-up with a document that holds a number the JSON library cannot
hold: a reading error with its place, never an escaped exception."""
import json
import re
import signal

import pytest

from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, main_window, product_binary)


def with_number(document, key, number):
    """`document` as text with its top-level `key` written as the JSON number
    `number` (which Python's json module could not write itself)."""
    return json.dumps({**document, key: "@NUMBER@"}, indent=1).replace('"@NUMBER@"', number)


# (document index, key, number, exit status, what the one failure line says).
# A number beyond the float range is a reading error of the document, with
# its place, like any other; it must never escape the reader as an exception
# that ends the program with "terminate called".
OUT_OF_RANGE = {
    "application configuration": (0, "download_dir", "1e400", -signal.SIGABRT,
                                  r"Failed to parse lumo config: .*1e400.* at line \d+ column \d+"),
    "build configuration": (1, "version", "-1e400", -signal.SIGABRT,
                            r"Failed to parse build config: .*-1e400.* at line \d+ column \d+"),
    "capability document": (2, "description", "1" + "0" * 400, 1,
                            r"\[Lumo\] Failed to build the application: .*capability.* at line \d+ column \d+"),
}


@pytest.mark.parametrize("case", list(OUT_OF_RANGE))
def test_number_out_of_range_is_a_reading_error(launch_product, documents, case):
    index, key, number, status, expected = OUT_OF_RANGE[case]
    documents[index] = with_number(documents[index], key, number)
    product = launch_product()
    assert product.wait_exit() == status, product.describe()
    lines = product.stderr_lines()
    assert any(re.fullmatch(expected, line) for line in lines), product.describe()
    assert not any("terminate called" in line for line in lines), product.describe()
