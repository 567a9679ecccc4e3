"""The main window's icon, and the windows besides the main one: popups from
window.open() and how a page closes them, numbered windows from a second
launch, the one counter they share, the second launch in single-window mode,
and the window-state store that keeps popups out."""
import json
import re
import subprocess

import pytest

from harness import HANG, X, wait_until
from harness.page_scripts import js_literal, scripted_page
from harness.product import (MAIN_TITLE, load_reports, site_page, wait_load_reported,
                             window_state_file, window_title)
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
POPUP_PAGE = "/popup.html"


def opener_page(target):
    """A page that opens `target` with window.open() on a click anywhere."""
    return site_page("opener", f'document.addEventListener("click", () => window.open({json.dumps(target)}));')


def open_popup(product, opener_window, count):
    """Clicks in `opener_window`; returns the new window once `count` windows
    of the program are visible."""
    before = set(product.windows())
    X.click(opener_window, 300, 300)
    windows = product.wait_visible(count=count)
    (popup,) = set(windows) - before
    return popup


def watch_titles(window, final, timeout=HANG):
    """The distinct titles of `window`, in order, until it shows `final`."""
    seen = []

    def reached():
        title = window_title(window)
        if title is not None and (not seen or seen[-1] != title):
            seen.append(title)
        return title == final
    wait_until(reached, timeout, f"the title {final!r}", interval=0.005, details=lambda: f"titles seen: {seen}")
    return seen


def close_all_and_wait_exit(product):
    """Closes every window as the user would, the main one last; the program
    ends with its last window."""
    main = product.windows(name=MAIN)
    others = [w for w in product.windows() if w not in main]
    for window in others + main:
        X.request_close(window)
    assert product.wait_exit() == 0


def stored_labels(home):
    return set(json.loads(window_state_file(home).read_text()))


def test_popup_is_titled_with_its_host_then_its_page_title(launch_product, server, main_window, gate, home):
    popup_page = gate(POPUP_PAGE, site_page("popup page"))
    server.route(MAIN_PAGE, opener_page(server.url(POPUP_PAGE)))
    main_window["new_window"] = True
    product = launch_product()
    wait_load_reported(server, MAIN_PAGE)
    popup = open_popup(product, product.wait_visible(MAIN)[0], count=2)

    # Shown at once, while its page is still on its way; titled with the
    # host until the page names itself.
    assert popup_page.arrived.wait(HANG)
    early = watch_titles(popup, server.host)
    popup_page.open()
    later = watch_titles(popup, "popup page")
    # The second watch starts with the host again unless the page was quicker.
    titles = early + later[1:] if later[0] == early[-1] else early + later
    assert titles[-2:] == [server.host, "popup page"]
    assert titles in ([MAIN_TITLE, server.host, "popup page"], [server.host, "popup page"])

    close_all_and_wait_exit(product)
    assert stored_labels(home) == {"lumo"}


def test_popups_and_numbered_windows_share_one_counter(launch_product, server, main_window, app_config, home):
    server.route(POPUP_PAGE, site_page("popup page"))
    server.route(MAIN_PAGE, opener_page(server.url(POPUP_PAGE)))
    main_window["new_window"] = True
    app_config["multi_window"] = True
    product = launch_product()
    wait_load_reported(server, MAIN_PAGE, label="lumo")

    main = product.wait_visible(MAIN)[0]
    open_popup(product, main, count=2)
    wait_load_reported(server, POPUP_PAGE)
    assert launch_product().wait_exit() == 0
    (numbered,) = set(product.wait_visible(MAIN, count=2)) - {main}
    wait_load_reported(server, MAIN_PAGE, count=2)
    open_popup(product, numbered, count=4)
    wait_load_reported(server, POPUP_PAGE, count=2)

    assert [(r["page"], r["label"]) for r in load_reports(server)] == [
        (MAIN_PAGE, "lumo"), (POPUP_PAGE, "lumo-popup-1"), (MAIN_PAGE, "lumo-2"), (POPUP_PAGE, "lumo-popup-3")]
    # Numbered windows are remembered like the main one; popups never are.
    close_all_and_wait_exit(product)
    assert stored_labels(home) == {"lumo", "lumo-2"}


@pytest.mark.parametrize("multi_window", [False, True])
def test_second_launch_while_the_main_window_is_hidden(launch_product, server, main_window, app_config,
                                                       multi_window):
    main_window["hide_on_close"] = True
    app_config["multi_window"] = multi_window
    product = launch_product()
    main = product.wait_visible(MAIN)[0]
    X.request_close(main)
    product.wait_hidden(MAIN)

    again = launch_product()
    assert again.wait_exit() == 0
    if multi_window:
        # A further window of its own; the hidden main window stays hidden.
        (numbered,) = product.wait_visible(MAIN)
        assert numbered != main
        wait_load_reported(server, MAIN_PAGE, label="lumo-1")
        assert main not in product.windows()
    else:
        # The main window comes back, and no other window.
        assert product.wait_visible(MAIN) == [main]
        assert product.windows() == [main]
    assert product.running()
    assert product.lumo_lines() == again.lumo_lines() == []


def test_the_window_carries_its_icon_to_the_desktop(launch_product):
    # The window manager's taskbar and switcher read the icons from the
    # window; a 512x512 image alone is too large for that property.
    product = launch_product()
    window = product.wait_visible(MAIN)[0]
    shown = subprocess.run(["xprop", "-id", str(window), "_NET_WM_ICON"], capture_output=True, text=True,
                           timeout=HANG).stdout
    sizes = re.findall(r"Icon \((\d+) x (\d+)\)", shown)
    assert ("16", "16") in sizes and ("128", "128") in sizes, sizes


# A popup that its opener closes: the page in it runs its unload handlers, as
# a sign-in or payment page's opener waits for them, and `closed` is true at
# once for the opener. The popup's own page, or the blank one that the opener
# fills in itself, named or not; and a page that closes its popup itself.
CLOSED_POPUP_OPENER = """
const seen = [];
let closedAtOnce = null;
window.record = (what) => {
  seen.push(what);
  if (what.startsWith('unload')) setTimeout(() => report('closed', {closedAtOnce, seen, closedAfter: popup.closed}));
};
function listen(target) {
  for (const type of ['pagehide', 'visibilitychange', 'unload']) {
    target.addEventListener(type, () => record(type + ':' + target.document.visibilityState));
  }
}
window.noteClosed = () => { closedAtOnce = popup.closed; };
window.closePopup = () => {
  popup.close();
  noteClosed();
};
const popup = window.open(ADDRESS, NAME);
if (ADDRESS === undefined || ADDRESS === '') {
  listen(popup);
  closePopup();
}
"""
CLOSED_POPUP_PAGE = """
for (const type of ['pagehide', 'visibilitychange', 'unload']) {
  addEventListener(type, () => opener.record(type + ':' + document.visibilityState));
}
// Closed by the opener, or by the page itself as a sign-in page does.
addEventListener('load', () => {
  if (location.search !== '?itself') return opener.closePopup();
  close();
  opener.noteClosed();
});
"""


@pytest.mark.parametrize("address,name", [(None, None), ("", "greatname"), (POPUP_PAGE, None),
                                          (POPUP_PAGE + "?itself", None)],
                         ids=["blank", "named-blank", "page", "page-closes-itself"])
def test_a_popup_closed_by_its_opener_unloads_its_page(launch_product, server, main_window, address, name):
    server.route(POPUP_PAGE, scripted_page(script=CLOSED_POPUP_PAGE, title="popup page"))
    target = "undefined" if address is None else js_literal(server.url(address) if address else address)
    script = (f"const ADDRESS = {target}, NAME = {'undefined' if name is None else js_literal(name)};\n"
              f"addEventListener('load', () => {{ {CLOSED_POPUP_OPENER} }});")
    server.route(MAIN_PAGE, scripted_page(script=script, title=MAIN_TITLE))
    main_window["new_window"] = True
    product = launch_product()

    result = server.wait_result("closed")
    # A blank popup may still be told that its window came up, before it goes.
    seen = result.pop("seen")
    assert seen[-3:] == ["pagehide:visible", "visibilitychange:hidden", "unload:hidden"], seen
    assert set(seen[:-3]) <= {"visibilitychange:visible"}, seen
    assert result == {"closedAtOnce": True, "closedAfter": True}
    # The popup's window goes; the opener's stays.
    wait_until(lambda: len(product.windows()) == 1, HANG, "only the main window left",
               details=lambda: f"windows: {product.windows()}")
    assert product.running()
