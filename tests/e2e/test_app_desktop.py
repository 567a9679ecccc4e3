"""The product in the desktop: it follows the portal's colour scheme (the
mocked portal of conftest.py) and its global activation shortcut hides and
shows every window (a real X key grab, pressed with xdotool)."""
import json
import subprocess
import time

import pytest

from harness.product import MAIN_TITLE, holds_for, site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)
from harness.waiting import HANG, wait_until

MAIN = f"^{MAIN_TITLE}$"
SHORTCUT = "Ctrl+Alt+K"

# Reports whether the page prefers dark, at load and at every change.
SCHEME_PAGE = site_page("main page", """
  const query = matchMedia("(prefers-color-scheme: dark)");
  const report = () => fetch("/result/scheme", {method: "POST", body: JSON.stringify(query.matches)});
  report();
  query.addEventListener("change", report);
""")


@pytest.fixture
def portal(desktop_portal):
    desktop_portal.reset()
    yield desktop_portal
    desktop_portal.reset()


def scheme_reports(server):
    return [json.loads(r.body) for r in list(server.requests) if r.method == "POST" and r.route == "/result/scheme"]


def wait_scheme(server, dark, product):
    wait_until(lambda: scheme_reports(server)[-1:] == [dark], HANG, f"the page to prefer {'dark' if dark else 'light'}",
               details=lambda: f"reports: {scheme_reports(server)}\n{product.describe()}")


@pytest.mark.parametrize("only_read", [False, True], ids=["ReadOne", "Read only"])
def test_colour_scheme_follows_the_portal(launch_product, server, portal, only_read):
    server.route(MAIN_PAGE, SCHEME_PAGE)
    portal.reset(scheme=1, only_read=only_read)
    product = launch_product()
    product.wait_visible(MAIN)
    # The first read turns the windows dark.
    wait_scheme(server, True, product)

    # Other settings, of this namespace or another, change nothing.
    portal.change(2, key="contrast")
    portal.change(2, namespace="org.gnome.desktop.interface", key="color-scheme")
    holds_for(lambda: scheme_reports(server)[-1] is True, 0.5, "the dark scheme",
              details=lambda: f"reports: {scheme_reports(server)}")

    portal.change(2)
    wait_scheme(server, False, product)
    portal.change(1)
    wait_scheme(server, True, product)
    # No preference, once running, follows the desktop: light under Xvfb.
    portal.change(0)
    wait_scheme(server, False, product)

    methods = portal.calls()
    assert methods[:1] == ["ReadOne"]
    assert ("Read" in methods) == only_read
    assert product.lumo_lines() == []


def test_no_preference_at_start_keeps_the_built_theme(launch_product, server, main_window, portal):
    server.route(MAIN_PAGE, SCHEME_PAGE)
    product = launch_product()
    product.wait_visible(MAIN)
    wait_until(lambda: "ReadOne" in portal.calls(), HANG, "the portal to be read", details=product.describe)
    wait_until(lambda: scheme_reports(server), HANG, "a scheme report", details=product.describe)
    assert scheme_reports(server) == [False]
    assert product.lumo_lines() == []


def test_forced_dark_mode_never_asks_the_portal(launch_product, server, main_window, portal):
    main_window["dark_mode"] = True
    server.route(MAIN_PAGE, SCHEME_PAGE)
    product = launch_product()
    product.wait_visible(MAIN)
    wait_until(lambda: scheme_reports(server), HANG, "a scheme report", details=product.describe)
    holds_for(lambda: portal.calls() == [], 0.5, "a portal without calls")
    assert product.lumo_lines() == []


def press_shortcut():
    subprocess.run(["xdotool", "key", "--clearmodifiers", SHORTCUT.lower()],
                   check=True, timeout=HANG)
    return time.monotonic()


def wait_shown_and_shortcut_armed(product):
    """Waits for the main window; returns once a stroke counts. The shortcut
    is registered during set-up, before the window can show, and strokes in
    the first 300 ms after it are ignored by design."""
    product.wait_visible(MAIN)
    time.sleep(0.35)


def test_activation_shortcut_toggles_the_windows(launch_product, app_config, main_window):
    main_window["activation_shortcut"] = SHORTCUT
    product = launch_product()
    wait_shown_and_shortcut_armed(product)

    pressed = press_shortcut()
    product.wait_hidden(MAIN)
    # Strokes within 300 ms of an accepted one are ignored by design; the
    # next one must come later to count.
    time.sleep(max(0.0, 0.35 - (time.monotonic() - pressed)))
    press_shortcut()
    product.wait_visible(MAIN)
    assert product.running()
    assert product.lumo_lines() == []


def test_one_shortcut_stroke_toggles_once_when_the_toggle_is_slow(launch_product, main_window):
    # Hiding takes 600 ms here: the release of the stroke, which comes a few
    # milliseconds after its press, is read only once the hide is done. It is
    # still part of the same stroke and must not show the window again.
    main_window["activation_shortcut"] = SHORTCUT
    product = launch_product(env={"LUMO_TEST_SLOW_HIDE_MS": "600"})
    wait_shown_and_shortcut_armed(product)

    pressed = press_shortcut()
    product.wait_hidden(MAIN)
    holds_for(lambda: not product.windows(name=MAIN), 1.5, "the main window staying hidden",
              details=product.describe)
    # The next stroke, later than 300 ms, shows it again.
    assert time.monotonic() - pressed > 0.35
    press_shortcut()
    product.wait_visible(MAIN)
    assert product.lumo_lines() == []


@pytest.mark.parametrize("text, line", [
    ("Ctrl++K", "[Lumo] Invalid activation shortcut 'Ctrl++K': "),
    ("Ctrl+K+Shift", "[Lumo] Invalid activation shortcut 'Ctrl+K+Shift': "),
])
def test_invalid_shortcut_is_reported_and_the_program_runs_on(launch_product, main_window, text, line):
    main_window["activation_shortcut"] = text
    product = launch_product()
    product.wait_visible(MAIN)
    lines = product.lumo_lines()
    assert len(lines) == 1 and lines[0].startswith(line), lines
    assert product.running()


def test_a_shortcut_held_by_another_program_is_reported(launch_product, app_config, main_window):
    # Two programs at once, each with its own window and the same shortcut.
    app_config["multi_instance"] = True
    main_window["activation_shortcut"] = SHORTCUT
    first = launch_product()
    first.wait_visible(MAIN)
    second = launch_product()
    second.wait_visible(MAIN)
    expected = f"[Lumo] Failed to bind global shortcut '{SHORTCUT}': "
    wait_until(lambda: second.lumo_lines(), HANG, "the bind failure line", details=second.describe)
    assert len(second.lumo_lines()) == 1 and second.lumo_lines()[0].startswith(expected), second.lumo_lines()
    assert first.lumo_lines() == []

    # The first program still owns the shortcut.
    press_shortcut()
    first.wait_hidden(MAIN)
    assert second.windows(name=MAIN)

