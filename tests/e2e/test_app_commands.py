"""The page commands of the product: a page of the configured site calls them
through the shell's bridge and reports each reply to the server; their effects
are read from the page, the mocked notification daemon, the launcher-entry
signals on the session bus and the files the program writes."""
import json

import pytest

from harness import wait_until
from harness.launcher_entry import launcher_entry  # noqa: F401  (fixture)
from harness.product import IDENTIFIER, MAIN_TITLE, site_page, wait_load_reported, window_state_file
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"
NAVIGATE_ERROR = "Unknown webview_navigate action '{}' (expected reload|back|forward|home)"
OUTCOME = {"nativeClick": False, "suppressed": False}

# Once the window is shown, runs the calls of `calls` ([command, arguments],
# ["zoom?"] to measure the page zoom, ["fullscreen?"] to wait until the window
# is full screen) one after another and posts [{ok: reply} | {error: text} |
# {zoom: ratio}] to /result/<key>. The zoom is the ratio of the first layout
# width (once the window is shown) to the current one, read once the width has
# changed (or has not within 3 s).
RUNNER = """
async function runCalls(key, calls) {
  // The window is shown after its first load: until then it has no width.
  const frame = () => new Promise(done => requestAnimationFrame(done));
  const pause = () => new Promise(done => setTimeout(done, 20));
  let deadline = Date.now() + 5000;
  while ((innerWidth === 0 || document.visibilityState !== "visible") && Date.now() < deadline) await pause();
  const baseWidth = innerWidth;
  let lastWidth = innerWidth;
  const results = [];
  for (const [command, args] of calls) {
    if (command === "fullscreen?") {
      deadline = Date.now() + 5000;
      while (!await window.__SHELL_INTERNALS__.invoke("plugin:window|is_fullscreen") && Date.now() < deadline)
        await pause();
      continue;
    }
    if (command === "zoom?") {
      const deadline = Date.now() + 3000;
      while (innerWidth === lastWidth && Date.now() < deadline)
        await frame();
      lastWidth = innerWidth;
      results.push({zoom: Math.round(baseWidth / innerWidth * 100) / 100});
      continue;
    }
    try {
      results.push({ok: await window.__SHELL_INTERNALS__.invoke(command, args)});
    } catch (error) {
      results.push({error: String(error)});
    }
  }
  await fetch("/result/" + key, {method: "POST", body: JSON.stringify(results)});
}
"""


def calls_page(title, calls, key="calls", once=False):
    """A site page that runs `calls` when it loads (only on its first load
    in the tab when `once`)."""
    run = f"runCalls({json.dumps(key)}, {json.dumps(calls)});"
    if once:
        run = f'if (!sessionStorage.getItem({json.dumps(key)})) {{ sessionStorage.setItem({json.dumps(key)}, "1"); {run} }}'
    return site_page(title, RUNNER + f'addEventListener("load", () => {{ {run} }});')


def run_calls(launch_product, server, calls):
    """Launches the product on a page running `calls`; their results."""
    server.route(MAIN_PAGE, calls_page("main page", calls))
    product = launch_product()
    results = server.wait_result("calls", timeout=20)
    assert len(results) == len(calls), results
    return product, results


def test_replies_and_argument_errors(launch_product, server):
    long_id = "a" * 65
    cases = [
        # (call, expected result; an error is matched by its beginning)
        (["set_zoom", {"percent": 150}], {"ok": None}),
        (["zoom?"], {"zoom": 1.5}),
        (["set_zoom", {"percent": "150"}], {"error": "invalid argument `percent` for command set_zoom"}),
        (["zoom?"], {"zoom": 1.5}),
        (["set_zoom", {"percent": 1000, "unread": [1]}], {"ok": None}),
        (["zoom?"], {"zoom": 2.0}),
        (["set_zoom", {"percent": 10}], {"ok": None}),
        (["zoom?"], {"zoom": 0.3}),
        (["set_zoom", {"percent": 100}], {"ok": None}),
        (["webview_navigate", {"action": "Reload"}], {"error": NAVIGATE_ERROR.format("Reload")}),
        (["webview_navigate", {}], {"error": "command webview_navigate is missing the required argument `action`"}),
        (["webview_navigate", {"action": "back"}], {"ok": None}),
        (["set_title_bar_color", {"red": 256, "green": 0, "blue": 0}],
         {"error": "invalid argument `red` for command set_title_bar_color"}),
        (["set_title_bar_color", {"red": 0, "green": 128, "blue": 255}], {"ok": None}),
        (["close_notification", {"id": "a.b"}], {"error": "Notification id must be alphanumeric, '-' or '_'"}),
        (["close_notification", {"id": "lumo-1-abcdefgh"}], {"ok": None}),
        (["send_notification", {"params": {"id": long_id, "title": "t", "body": "b", "icon": ""}}],
         {"error": "Notification id must be 1-64 characters"}),
        (["send_notification", {"params": {"id": "n1", "title": "t", "body": "b", "icon": "", "silent": None}}],
         {"error": "invalid argument `params` for command send_notification: invalid type: null, expected a boolean"}),
        (["set_dock_badge_label", {"label": "x" * 17}], {"error": "Badge label must be 16 characters or fewer"}),
        (["set_dock_badge", {"count": "5"}], {"error": "invalid argument `count` for command set_dock_badge"}),
        (["reveal_download", {}], {"error": "No finished download to show"}),
        # The two commands that run as tasks read their arguments there.
        (["download_file", {"params": ["https://x.test/f", "f", None, None]}],
         {"error": "invalid argument `params` for command download_file: "
                   "invalid length 4, expected struct DownloadFileParams with 5 elements"}),
        (["download_file", {"params": {"url": "https://x.test/f"}}],
         {"error": "invalid argument `params` for command download_file: missing field `filename`"}),
        (["update_theme_mode", {}], {"error": "command update_theme_mode is missing the required argument `mode`"}),
        (["update_theme_mode", {"mode": "Dark"}], {"ok": None}),
        (["Set_Zoom", {"percent": 100}], {"error": "Command Set_Zoom not allowed"}),
    ]
    product, results = run_calls(launch_product, server, [call for call, _ in cases])
    for (call, expected), result in zip(cases, results):
        if "error" in expected:
            assert "error" in result and result["error"].startswith(expected["error"]), (call, result)
        else:
            assert result == expected, (call, result)
    assert product.running()
    assert product.lumo_lines() == []


def test_send_notification_reaches_the_desktop(launch_product, server, notifications):
    calls = [
        ["send_notification", {"params": {"id": "lumo-1-abcdefgh", "title": "Hello", "body": "from the page",
                                          "icon": "mail-unread"}}],
        # Array form without "silent"; a silent one is shown like any other.
        ["send_notification", {"params": ["n-2", "", "", ""]}],
        ["send_notification", {"params": {"id": "n-3", "title": "Quiet", "body": "b", "icon": "", "silent": True}}],
    ]
    product, results = run_calls(launch_product, server, calls)
    assert results == [{"ok": OUTCOME}] * 3
    shown = notifications.wait_notification(lambda n: n["summary"] == "Quiet")
    assert [(n["summary"], n["body"], n["app_icon"]) for n in notifications.notifications()] == [
        ("Hello", "from the page", "mail-unread"), ("", "", ""), ("Quiet", "b", "")]
    assert shown["body"] == "b"
    assert product.lumo_lines() == []


def test_badge_commands_update_the_launcher_entry(launch_product, server, launcher_entry):
    hidden = (0, False)
    cases = [
        # (call, count shown after it; None: no update sent)
        (["increment_dock_badge", {}], (1, True)),
        (["increment_dock_badge", {}], (2, True)),
        (["increment_dock_badge", {}], (3, True)),
        (["set_dock_badge", {"count": 5}], (5, True)),
        (["increment_dock_badge", {}], (6, True)),
        (["set_dock_badge", {"count": 100000}], hidden),
        (["increment_dock_badge", {}], (1, True)),
        (["set_dock_badge", {"count": -3}], hidden),
        (["set_dock_badge", {}], hidden),
        (["set_dock_badge_label", {"label": " 42 "}], (42, True)),
        (["set_dock_badge_label", {"label": "+7"}], (7, True)),
        (["set_dock_badge_label", {"label": "-2"}], (-2, True)),
        (["set_dock_badge_label", {"label": "123456"}], (123456, True)),
        (["set_dock_badge_label", {"label": "\u2022"}], hidden),
        (["set_dock_badge_label", {"label": "4 2"}], hidden),
        (["set_dock_badge", {"count": 9}], (9, True)),
        # Refused, the badge stays, but the count starts again from nothing.
        (["set_dock_badge_label", {"label": "a" * 17}], None),
        (["increment_dock_badge", {}], (1, True)),
        (["clear_dock_badge", {}], hidden),
    ]
    _product, results = run_calls(launch_product, server, [call for call, _ in cases])
    expected_results = [{"error": "Badge label must be 16 characters or fewer"} if shown is None else {"ok": None}
                        for _call, shown in cases]
    assert results == expected_results
    expected = [(f"application://{IDENTIFIER}.desktop", *shown) for _call, shown in cases if shown is not None]
    updates = wait_until(lambda: len(launcher_entry.seen()) >= len(expected) and launcher_entry.seen(), 10,
                         "the launcher entry updates", details=lambda: f"seen: {launcher_entry.seen()}")
    assert updates == expected


# Posts the page's path to /result/returned when the page is shown again in
# the tab (loaded anew or restored from the page cache).
RETURN_REPORT = """
const returning = sessionStorage.getItem(location.pathname) !== null;
sessionStorage.setItem(location.pathname, "1");
addEventListener("pageshow", event => {
  if (returning || event.persisted)
    fetch("/result/returned", {method: "POST", body: JSON.stringify(location.pathname)});
});
"""


@pytest.mark.parametrize("action,shown_again", [("reload", "/second.html"), ("home", MAIN_PAGE),
                                                ("back", MAIN_PAGE)])
def test_webview_navigate(launch_product, server, action, shown_again):
    # The main page sends the window on to a second page, which calls the
    # action once.
    server.route(MAIN_PAGE, site_page("main page", RETURN_REPORT + """
        if (!returning) addEventListener("load", () => setTimeout(() => location.assign("/second.html")));"""))
    server.route("/second.html", calls_page("second page", [["webview_navigate", {"action": action}]], once=True)
                 .replace("<script>", "<script>" + RETURN_REPORT, 1))
    product = launch_product()
    # Reload and home leave the page at once, before its reply arrives; the
    # replies themselves are checked in test_replies_and_argument_errors.
    assert server.wait_result("returned") == shown_again
    assert product.running()
    assert product.lumo_lines() == []


@pytest.mark.parametrize("fullscreen", [False, True])
def test_quit_app_saves_the_window_state_and_exits_with_0(launch_product, server, main_window, home, fullscreen):
    main_window["fullscreen"] = fullscreen
    calls = [["fullscreen?"]] if fullscreen else []
    server.route(MAIN_PAGE, calls_page("main page", calls + [["quit_app", {}]]))
    product = launch_product()
    assert product.wait_exit(20) == 0
    saved = json.loads(window_state_file(home).read_text())["lumo"]
    # Visibility is only saved by an explicit save such as this one.
    assert saved.get("visible") is True, saved
    assert saved.get("fullscreen", False) is fullscreen, saved
    assert product.lumo_lines() == []
