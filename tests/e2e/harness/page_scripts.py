"""Helpers for testing the product's page scripts in its own windows: test
pages that report to the server and record the page console, the text of a
script as shipped, and a few desktop actions the shared helpers lack."""
import json
import os
import subprocess
from pathlib import Path

from harness.default_handlers import fake_default_handlers, opened_addresses  # noqa: F401  (re-exported)
from harness.desktop import X
from harness.product import SOURCE_DIR
from harness.waiting import HANG, wait_until

# The listing of every page script the build writes: each script's files in
# their order, its values, whether it is scoped.
PAGE_SCRIPT_LISTING = Path(os.environ.get("LUMO_TEST_PAGE_SCRIPTS",
                                          SOURCE_DIR / "build" / "generated" / "page_scripts.json"))

# `report(key, value)` posts a JSON value to the server's /result/<key>;
# `consoleLines` collects [level, text] of every console call the page makes
# from the moment this runs (the text is the arguments joined by blanks).
PAGE_HELPERS = """
const consoleLines = [];
for (const level of ['log', 'info', 'warn', 'error']) {
  const original = console[level];
  console[level] = (...args) => {
    consoleLines.push([level, args.map((a) => (a instanceof Error ? `${a.name}: ${a.message}` : String(a))).join(' ')]);
    original.apply(console, args);
  };
}
function report(key, value) {
  return fetch('/result/' + key, {method: 'POST', body: JSON.stringify(value === undefined ? null : value)});
}
function failReport(key) {
  return (error) => report(key, {error: String(error && error.stack || error)});
}
"""


def scripted_page(body="", script="", head="", title="page scripts"):
    """An HTML page with PAGE_HELPERS, `body`, and `script` run as a classic
    script at the end of the body (before DOMContentLoaded)."""
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title>{head}</head>
<body>{body}
<script>{PAGE_HELPERS}
{script}
</script></body></html>"""


def page_script_listing():
    """The build's listing of the page scripts: [{"name": "inject::event",
    "files": [...], "values": [...], "scoped": ..., "piece": ...}, ...]."""
    if not PAGE_SCRIPT_LISTING.is_file():
        raise FileNotFoundError(f"no page script listing at {PAGE_SCRIPT_LISTING}; configure the build "
                                "or set LUMO_TEST_PAGE_SCRIPTS")
    return json.loads(PAGE_SCRIPT_LISTING.read_text())["scripts"]


def script_files(name):
    """The files of the product's page script `name`, in the order the build
    joins them."""
    for script in page_script_listing():
        if script["name"] == f"inject::{name}":
            return [SOURCE_DIR / file for file in script["files"]]
    raise KeyError(f"no page script inject::{name} in {PAGE_SCRIPT_LISTING}")


def script_source(name):
    """The text of the page script `name` as the program embeds it: its
    files, each without its last line break, joined by line breaks."""
    return "\n".join(path.read_text().removesuffix("\n") for path in script_files(name))


def js_literal(value):
    """`value` as a JavaScript literal safe inside an inline script."""
    return json.dumps(value).replace("</", "<\\/")


def type_text(window, text):
    """Types `text` into the focused element of `window` with real key events."""
    subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], check=True, timeout=HANG)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, timeout=HANG)


def leave_fullscreen_by_window_manager(window):
    """Takes `window` out of full screen as the window manager would."""
    subprocess.run(["wmctrl", "-i", "-r", hex(int(window)), "-b", "remove,fullscreen"], check=True, timeout=HANG)


def wait_result_where(server, key, predicate, what, timeout=HANG):
    """Waits until the page's latest report under `key` satisfies
    `predicate`; returns it. For pages that report a changing state."""
    return wait_until(lambda: key in server.results and predicate(server.results[key]) and server.results[key],
                      timeout, what, details=lambda: f"latest {key!r}: {server.results.get(key)!r}")


def fake_browser(home, tmp_path):
    """Makes the desktop's default handler of web, mail and telephone
    addresses a script that writes the address it was given to a file;
    returns that file (absent until something was opened)."""
    return fake_default_handlers(home, tmp_path, ("http", "https", "mailto", "tel"))


def press(window, chord):
    """Presses `chord` ("ctrl+shift+h") with the modifiers held until the key
    is released, as a person does: xdotool's own chords may release the
    modifiers first, and these shortcuts act on the key's release."""
    *modifiers, key = chord.split("+")
    X.activate(window)
    argv = ["xdotool"] + (["keydown", *modifiers] if modifiers else []) + ["key", key]
    argv += ["keyup", *reversed(modifiers)] if modifiers else []
    subprocess.run(argv, check=True, timeout=HANG)
