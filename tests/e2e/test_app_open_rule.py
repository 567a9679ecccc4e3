"""What a page may hand to the desktop: the address rule of the "open" page
command, observed at the desktop's default handlers (a script registered for
http, https, mailto and tel that writes each address it is given to a file)."""
import json

from harness import HANG, X, wait_until
from harness.default_handlers import fake_default_handlers, opened_addresses
from harness.product import MAIN_TITLE, holds_for, site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, main_window, product_binary)

REFUSED = [
    "http://aa\nfile:///etc/passwd",
    "http://x --new-instance",
    "https://x.y/\tz",
    "file:///etc/passwd",
    "javascript:alert(1)",
    "https://",
    "http://[::1/",
    "mailto:",
]
ADMITTED_BY_CALL = ["mailto:?subject=hi", "http://[::1]:9/x"]

# The page calls "open" with every address of both lists and posts each
# answer; a click on its telephone link goes the way a user's does.
PAGE_SCRIPT = f"""
addEventListener("load", async () => {{
  const answers = {{}};
  for (const path of {json.dumps(REFUSED + ADMITTED_BY_CALL)}) {{
    answers[path] = await window.__SHELL_INTERNALS__.invoke("plugin:shell|open", {{path}})
      .then(() => "opened", (error) => String(error));
  }}
  fetch("/result/answers", {{method: "POST", body: JSON.stringify(answers)}});
}});
"""
LINK = '<a href="tel:+123456" style="display:block;width:600px;height:60px">call us</a>'


def test_open_admits_parsed_addresses_only(launch_product, server, home, tmp_path):
    opened = fake_default_handlers(home, tmp_path, ("http", "https", "mailto", "tel"))
    server.route(MAIN_PAGE, site_page(MAIN_TITLE, PAGE_SCRIPT).replace("<body>", "<body style='margin:0'>" + LINK))
    product = launch_product()

    answers = server.wait_result("answers")
    for address in REFUSED:
        assert answers[address].startswith("Refused to open"), (address, answers[address])
    for address in ADMITTED_BY_CALL:
        assert answers[address] == "opened", (address, answers[address])

    # The international form of a telephone number, from a click on its link.
    window = product.wait_visible(f"^{MAIN_TITLE}$")[0]
    X.click(window, 100, 30)
    expected = sorted(ADMITTED_BY_CALL + ["tel:+123456"])
    wait_until(lambda: sorted(opened_addresses(opened)) == expected, HANG, f"the handlers to get {expected}",
               details=lambda: f"opened: {opened_addresses(opened)}\n{product.describe()}")
    # Nothing refused reaches a handler later either.
    holds_for(lambda: sorted(opened_addresses(opened)) == expected, 1.0, "no other address opened")
