"""The viewport a document sees from its very first script: every window is
built hidden and shown later, yet layout decisions taken at start (responsive
menus, charts sized to their container, virtual lists) need the window's
real size, not a zero one."""
import json

from harness import X, wait_until
from harness.product import MAIN_TITLE, window_state_file
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
POPUP_PAGE = "/popup.html"
# What the configuration asks for; the test display's work area is larger.
CONFIGURED = [1200, 780]


def viewport_page(title, script=""):
    """A page that measures its viewport in its first inline script, before
    anything of its own has run, and again at DOMContentLoaded, and posts
    both to /viewport with the page's visibility at the first measure; then
    runs `script`."""
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title>
<script>
  const measure = () => [innerWidth, innerHeight,
                         document.documentElement.clientWidth, document.documentElement.clientHeight];
  const first = measure();
  const visibility = document.visibilityState;
  addEventListener("DOMContentLoaded", () => {{
    fetch("/viewport", {{method: "POST", body: JSON.stringify({{
      page: location.pathname, first, ready: measure(), visibility}})}});
  }});
</script></head>
<body><p>{title}</p><script>{script}</script></body></html>"""


def viewport_report(server, product, page, count=1):
    """The `count`th report of `page`."""
    def found():
        reports = [json.loads(r.body) for r in list(server.requests)
                   if r.method == "POST" and r.route == "/viewport"]
        reports = [r for r in reports if r["page"] == page]
        return len(reports) >= count and reports
    reports = wait_until(found, 30, f"{count} viewport report(s) of {page}",
                         details=lambda: f"requests: {[r.path for r in list(server.requests)]}\n"
                                         f"{product.describe()}")
    return reports[count - 1]


def assert_sized(report, size=CONFIGURED):
    # innerWidth and clientWidth agree: the short page has no scroll bar.
    assert report["first"] == size * 2, report
    assert report["ready"] == report["first"], report


def start_to_tray(app_config, main_window):
    """Started to the tray, the main window is never revealed by its load:
    its document runs in a window that was never shown, whatever the
    machine's speed."""
    app_config["system_tray"] = {"macos": False, "linux": True, "windows": False}
    main_window["start_to_tray"] = True


def test_first_script_sees_the_window_size(launch_product, server, main_window, app_config):
    server.route(MAIN_PAGE, viewport_page(
        "main page", f'document.addEventListener("click", () => window.open({json.dumps(POPUP_PAGE)}));'))
    server.route(POPUP_PAGE, viewport_page("popup page"))
    start_to_tray(app_config, main_window)
    main_window["new_window"] = True
    app_config["multi_window"] = True
    product = launch_product()
    main = viewport_report(server, product, MAIN_PAGE)
    assert main["visibility"] == "hidden", main
    assert_sized(main)

    # A numbered window from a second launch, shown by its first load, and
    # a popup it opens, shown at once.
    assert launch_product().wait_exit() == 0
    assert_sized(viewport_report(server, product, MAIN_PAGE, count=2))
    X.click(product.wait_visible(MAIN)[0], 300, 300)
    assert_sized(viewport_report(server, product, POPUP_PAGE))


def test_first_script_sees_the_saved_window_size(launch_product, server, main_window, app_config, home):
    server.route(MAIN_PAGE, viewport_page("main page"))
    start_to_tray(app_config, main_window)
    saved = [900, 600]
    state = window_state_file(home)
    state.parent.mkdir(parents=True, exist_ok=True)
    state.write_text(json.dumps({"lumo": {"width": saved[0], "height": saved[1]}}))
    product = launch_product()
    report = viewport_report(server, product, MAIN_PAGE)
    assert report["visibility"] == "hidden", report
    assert_sized(report, saved)
