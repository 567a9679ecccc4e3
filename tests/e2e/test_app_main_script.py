"""The main page script of the product in the real engine: key shortcuts,
the default zoom, link routing, download detection, the notification bridge,
and the site styles.

What a page script sends to the native side is observed in the page itself:
the shell's bridge serialises every argument object with JSON.stringify, which
consults `toJSON` on the object, so a test page that defines a non-enumerable
`Object.prototype.toJSON` sees each argument object as it leaves for the native
side and posts a copy to the server (/result/call-<time>). This needs nothing
from the native command handler, which may refuse the commands, and it is the
same object the native side receives. Commands sent without arguments
(quit_app) are not visible this way."""
import json
import re

import pytest

from harness import HANG, X, wait_until
from harness.page_scripts import fake_browser, press
from harness.product import MAIN_TITLE, holds_for
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"

# Records the argument objects that leave through the bridge; every record
# gets its own key, so reports that arrive out of order lose nothing.
SPY = """
(function () {
  const stringify = JSON.stringify;
  let busy = false;
  let count = 0;
  window.__report = function (key, value) {
    busy = true;
    try { fetch('/result/' + key, {method: 'POST', body: stringify(value)}); } finally { busy = false; }
  };
  Object.defineProperty(Object.prototype, 'toJSON', {configurable: true, value: function (key) {
    if (busy || key !== '') return this;
    busy = true;
    try {
      const copy = stringify(this);
      const stamp = (performance.timeOrigin + performance.now()).toFixed(3) + '-' + (count++);
      // keepalive: a call that navigates (reload, home) must not cancel
      // its own record as the document unloads.
      fetch('/result/call-' + stamp, {method: 'POST', body: copy, keepalive: true});
    } finally { busy = false; }
    return this;
  }});
})();
"""


def spy_page(title, body="", script=""):
    """A page titled `title` with the argument spy, `body` markup and
    `script`; it reports "ready" when its load event has run."""
    return f"""<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title><script>{SPY}</script></head>
<body style="margin:0">{body}
<script>
{script}
addEventListener("load", () => __report("ready", location.pathname));
</script></body></html>"""


def calls(server):
    """The argument objects sent to the native side, oldest first."""
    found = [(key[len("call-"):], value) for key, value in dict(server.results).items() if key.startswith("call-")]

    def order(item):
        stamp, count = item[0].rsplit("-", 1)
        return float(stamp), int(count)
    return [value for _, value in sorted(found, key=order)]


def wait_calls(server, count, what="calls"):
    return wait_until(lambda: (found := calls(server)) and len(found) >= count and found, HANG,
                      f"{count} {what}", details=lambda: f"calls: {calls(server)}")


def wait_ready(server):
    server.wait_result("ready")
    server.results.pop("ready", None)


@pytest.fixture
def main_page(server):
    def serve(body="", script=""):
        server.route(MAIN_PAGE, spy_page(MAIN_TITLE, body, script))
    return serve


# --- Key shortcuts ----------------------------------------------------------

# In this order in one window: navigation reloads the page (natively, or by
# the page-side fallback while the command is refused), zoom is stored per
# origin and sent again at every load, so it comes after navigation.
SHORTCUTS = [
    ("ctrl+bracketleft", {"action": "back"}),
    ("ctrl+bracketright", {"action": "forward"}),
    ("alt+Left", {"action": "back"}),
    ("alt+Right", {"action": "forward"}),
    ("ctrl+r", {"action": "reload"}),
    ("ctrl+shift+h", {"action": "home"}),
    ("ctrl+shift+r", None),  # the key reads "R": not in the table
    ("ctrl+equal", {"percent": 110}),
    ("ctrl+plus", {"percent": 120}),
    ("ctrl+minus", {"percent": 110}),
    ("ctrl+0", {"percent": 100}),
    ("ctrl+w", {"label": "lumo"}),  # the close request of the current window
]


def test_shortcuts_send_their_commands(launch_product, server, main_page):
    main_page()
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]
    for keys, expected in SHORTCUTS:
        before = len(calls(server))
        press(window, keys)
        if expected is None:
            # Nothing for this key: the next key's call is the first to come.
            continue
        sent = wait_calls(server, before + 1, f"the call of {keys}")
        assert sent[before:] == [expected], keys
        if expected.get("action") in ("reload", "home"):
            wait_ready(server)


def test_page_keeps_cancelled_window_keys_but_not_f11(launch_product, server, main_page):
    main_page(script="""
      const seen = [];
      document.addEventListener('keydown', (event) => {
        seen.push(event.key);
        event.preventDefault();
        __report('seen', seen);
      });""")
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]
    # Cancelled by the page: its own.
    press(window, "alt+Left")
    press(window, "ctrl+shift+h")
    press(window, "ctrl+equal")
    # Taken before the page sees the key.
    press(window, "F11")
    sent = wait_calls(server, 1)
    assert sent[0] == {"label": "lumo"}  # asks whether the window is full screen
    seen = server.wait_result("seen")
    assert "F11" not in seen and "ArrowLeft" in seen and "=" in seen


def test_disabled_web_shortcuts_leave_keys_to_the_page(launch_product, server, main_page, main_window):
    main_window["disabled_web_shortcuts"] = True
    main_page()
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]
    for keys in ("ctrl+equal", "ctrl+r", "alt+Left", "ctrl+shift+h"):
        press(window, keys)
    holds_for(lambda: calls(server) == [], 1.0, "no command sent")


# A page with stand-ins for what real editors and viewers do with keys that
# are also shortcuts here, and editable fields without any handler. Each key
# press is reported after every listener, the program's included, has run:
# the program's commands sent during the press (seen in the page, as the spy
# above does), the page's own actions, the scroll position, the stored zoom,
# the selection of the focused field, and whether the keydown was cancelled.
# The engine itself scrolls a step on Ctrl+ArrowDown; the shortcut scrolls to
# the end.
KEYS_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>%s</title>
<style>
body { margin: 0; height: 6000px; }
.target { position: fixed; left: 0; width: 400px; height: 60px; margin: 0; box-sizing: border-box; }
</style>
<script>
const sent = [];
const stringify = JSON.stringify;
let quiet = false;
Object.defineProperty(Object.prototype, 'toJSON', {configurable: true, value: function (key) {
  if (quiet || key !== '') return this;
  quiet = true;
  try { sent.push(JSON.parse(stringify(this))); } finally { quiet = false; }
  return this;
}});
function report(key, value) {
  quiet = true;
  try { fetch('/result/' + key, {method: 'POST', body: stringify(value)}); } finally { quiet = false; }
}
</script></head>
<body>
<div id="code" class="target" style="top:0">code editor<textarea id="code-input" style="opacity:0;width:8px;height:8px">x</textarea></div>
<div id="viewer" class="target" style="top:60px" tabindex="0">document viewer</div>
<div id="keyup-app" class="target" style="top:120px" tabindex="0">acts on key release</div>
<textarea id="area" class="target" style="top:180px;font:10px/12px monospace">one
two
three
four</textarea>
<div id="rich" class="target" style="top:240px;font:10px/12px monospace" contenteditable="true">one<br>two<br>three<br>four</div>
<div id="plain" class="target" style="top:300px;height:240px">plain page</div>
<script>
const own = [];
const ctrlKey = (event) => (event.ctrlKey ? event.key : '');
// A code editor: a hidden text area takes the keys, and the editor leaves a
// key that someone else already cancelled alone.
const codeInput = document.getElementById('code-input');
document.getElementById('code').addEventListener('mousedown', (event) => {
  event.preventDefault();
  codeInput.focus();
});
codeInput.addEventListener('keydown', (event) => {
  if (event.defaultPrevented) return;
  const command = {'[': 'outdent', ArrowDown: 'line down', a: 'select all'}[ctrlKey(event)];
  if (command) {
    event.preventDefault();
    own.push(command);
  }
});
// A document viewer zooms its document from a window listener that it adds
// once it is loaded.
addEventListener('load', () => addEventListener('keydown', (event) => {
  if (document.activeElement.id === 'viewer' && ctrlKey(event) === '=') {
    event.preventDefault();
    own.push('zoom document');
  }
}));
// A terminal that sends Ctrl+[ (ESC) on the key's release.
document.getElementById('keyup-app').addEventListener('keyup', (event) => {
  if (ctrlKey(event) === '[') {
    event.preventDefault();
    own.push('escape');
  }
});
// A heavy page: the pointer's first move over it keeps the page busy for a
// while, as any page may be on a loaded machine. The engine holds the click
// behind that move, and a key pressed meanwhile would reach the page before
// the click does.
let moved = false;
addEventListener('mousemove', () => {
  if (moved) return;
  moved = true;
  for (const end = performance.now() + 1500; performance.now() < end;);
});
addEventListener('mousedown', () => {
  scrollTo(0, 0);
  codeInput.setSelectionRange(0, 0);
  if (location.hash !== '#editing') history.pushState(null, '', '#editing');
  own.length = 0;
  sent.length = 0;
}, true);
let lastKeydown = null;
addEventListener('keydown', (event) => { lastKeydown = event; }, true);
addEventListener('keyup', (event) => {
  if (['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
  const down = lastKeydown;
  setTimeout(() => {
    const focused = document.activeElement;
    report('press', {
      focus: focused.id || focused.tagName, own: own.splice(0), sent: sent.splice(0),
      at_end: scrollY + innerHeight >= document.documentElement.scrollHeight - 1,
      zoom: localStorage.getItem('htmlZoom'), cancelled: !!down && down.defaultPrevented,
      selection: typeof focused.selectionStart === 'number' ? [focused.selectionStart, focused.selectionEnd] : null,
    });
  }, 0);
});
addEventListener('click', (event) => report('clicked', event.target.id), true);
addEventListener('popstate', () => report('moved', location.hash));
addEventListener('load', () => report('ready', location.pathname));
</script></body></html>"""

# (what, the element clicked first, keys, what the press left). The targets
# are fixed rows 60 px high; the plain page is everything below them.
KEY_CASES = [
    # The page takes the key: it keeps its address, scroll position, select-all and zoom.
    ("an editor's outdent", "code", "ctrl+bracketleft", {"own": ["outdent"], "sent": []}),
    ("an editor's line move", "code", "ctrl+Down", {"own": ["line down"], "at_end": False}),
    ("an editor's select-all", "code", "ctrl+a", {"own": ["select all"], "selection": [0, 0]}),
    ("a viewer's zoom", "viewer", "ctrl+equal", {"own": ["zoom document"], "sent": [], "zoom": None}),
    ("a terminal's key release", "keyup-app", "ctrl+bracketleft", {"own": ["escape"], "sent": []}),
    # Typing in a field without handlers: no navigation, no jump to the end of the page.
    ("back in a text area", "area", "ctrl+bracketleft", {"sent": []}),
    ("scrolling in a text area", "area", "ctrl+Down", {"at_end": False}),
    ("scrolling in rich text", "rich", "ctrl+Down", {"at_end": False}),
    ("reload in rich text", "rich", "ctrl+r", {"sent": []}),
    # Where the page does not take the key, the shortcuts act.
    ("select-all in a text area", "area", "ctrl+a", {"selection": [0, 18], "cancelled": True}),
    ("zoom in a text area", "area", "ctrl+equal", {"sent": [{"percent": 110}], "zoom": "110%"}),
    ("scrolling on the page", "plain", "ctrl+Down", {"at_end": True}),
    ("zoom on the page", "plain", "ctrl+minus", {"sent": [{"percent": 100}], "zoom": "100%"}),
    ("back on the page", "plain", "ctrl+bracketleft", {"sent": [{"action": "back"}]}),
]
KEY_TARGETS = {"code": 30, "viewer": 90, "keyup-app": 150, "area": 200, "rich": 260, "plain": 420}
KEY_FOCUS = {"code": "code-input", "plain": "BODY"}


def test_shortcuts_yield_to_a_page_that_takes_the_key(launch_product, server):
    server.route(MAIN_PAGE, KEYS_PAGE % MAIN_TITLE)
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]
    wrong = []
    for what, target, keys, expected in KEY_CASES:
        server.results.pop("clicked", None)
        X.click(window, 200, KEY_TARGETS[target])
        # The engine passes a key on to the page without waiting for a click
        # still on its way there: the key comes after the click only once the
        # page has the click.
        server.wait_result("clicked")
        server.results.pop("press", None)
        press(window, keys)
        got = server.wait_result("press")
        seen = {name: got[name] for name in expected}
        if got["focus"] != KEY_FOCUS.get(target, target) or seen != expected:
            wrong.append((what, got["focus"], seen))
    assert wrong == []
    # Back on the plain page did leave the address the page had pushed.
    assert server.wait_result("moved") == ""


# --- Default zoom -----------------------------------------------------------

@pytest.mark.parametrize("configured, first", [(150, {"percent": 150}), (100, {"percent": 42})])
def test_default_zoom_at_load(launch_product, server, main_page, main_window, configured, first):
    main_window["zoom"] = configured
    # The page's own call marks the point by which the load's zoom was sent.
    main_page(script="addEventListener('load', () => __LUMO_NATIVE__.core.invoke('set_zoom', {percent: 42}));")
    launch_product()
    wait_ready(server)
    assert wait_calls(server, 1)[0] == first


def test_stored_zoom_wins_over_configured(launch_product, server, main_page, main_window):
    main_window["zoom"] = 150
    main_page(script="""
      addEventListener('load', () => {
        if (sessionStorage.reloaded) return;
        sessionStorage.reloaded = '1';
        localStorage.setItem('htmlZoom', '80%');
        setTimeout(() => location.reload(), 0);
      });""")
    launch_product()
    sent = wait_calls(server, 2)
    assert sent[:2] == [{"percent": 150}, {"percent": 80}]


# --- Links and downloads ----------------------------------------------------

def link_page_body(links):
    """Each link fills a 600x40 band, one under the other."""
    return "".join(f'<a id="{i}" style="display:block;height:40px;width:600px" {attrs}>link {i}</a>'
                   for i, attrs in enumerate(links))


def test_new_tab_links_follow_the_policy(launch_product, server, main_page, home, tmp_path):
    opened = fake_browser(home, tmp_path)
    external = f"http://localhost:{server.port}/elsewhere.html"
    server.route("/inside.html", spy_page("inside"))
    main_page(body=link_page_body([f'href="{external}" target="_blank"',
                                   'href="/inside.html" target="_blank"']))
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]

    # Another site: to the system browser, the window stays.
    X.click(window, 100, 20)
    assert wait_calls(server, 1) == [{"path": external}]
    wait_until(lambda: opened.exists() and opened.read_text().split(), HANG, "the browser to be started")
    assert opened.read_text().split() == [external]

    # The own site with new windows off: the current window follows it.
    X.click(window, 100, 60)
    server.wait_request("/inside.html")
    assert len(product.windows()) == 1
    assert calls(server) == [{"path": external}]


def test_download_link_goes_to_the_download_command(launch_product, server, main_page):
    main_page(body=link_page_body(['href="/files/Report%20Q1.PDF"', 'href="/files/notes.txt" download="mine.txt"']))
    product = launch_product()
    wait_ready(server)
    window = product.wait_visible(MAIN)[0]
    X.click(window, 100, 20)
    X.click(window, 100, 60)
    # While the native side refuses the command, its failure notice (a
    # notification) follows each call; only the download calls count here.
    sent = wait_until(lambda: len(found := [c["params"] for c in calls(server) if "url" in c.get("params", {})]) >= 2
                      and found, HANG, "two download calls", details=lambda: f"calls: {calls(server)}")
    assert all(s["language"] and s["user_agent"] for s in sent)
    assert [{k: s[k] for k in ("url", "filename", "page_url")} for s in sent] == [
        {"url": server.url("/files/Report%20Q1.PDF"), "filename": "Report Q1.PDF", "page_url": server.url(MAIN_PAGE)},
        {"url": server.url("/files/notes.txt"), "filename": "mine.txt", "page_url": server.url(MAIN_PAGE)},
    ]
    # Never fetched by the engine itself.
    assert not [r for r in list(server.requests) if r.route.startswith("/files/")]


# (address, download attribute or None) -> a forced download
DOWNLOAD_DECISIONS = [
    ("/a/report.pdf", None, True),
    ("/a/REPORT.PDF", None, True),
    ("/a/setup.tar.gz", None, True),
    ("/a/data.json", None, False),
    ("/a/data.json", "data.json", True),
    ("/a/page", "", False),  # an empty attribute is no forced download
    ("/a/page?download", None, True),
    ("/a/page?attachment=1", None, True),
    ("/a/photo.png?download=1", None, False),  # previewable media wins
    ("/a/photo.JPG", None, False),
    ("/download/latest", None, True),
    ("/assets/latest", None, False),
    ("/v1.2/readme", None, False),  # the only dot is in a folder name
    ("/a/page.html", None, False),
]

# Clicks each link of the page in turn (the links are the site's own, so a
# link that is no download would load in the window: the page's last
# listener cancels that); reports, per link, whether the click was taken
# before it reached the page's own listeners.
CLICK_EACH_LINK = """
addEventListener('load', () => {
  let reached = false;
  addEventListener('click', (event) => { reached = true; event.preventDefault(); });
  __report('taken', Array.from(document.querySelectorAll('a'), (anchor) => {
    reached = false;
    anchor.click();
    return !reached;
  }));
});"""


def sent_downloads(server, count):
    """The download commands' parameters sent so far, once there are `count`.
    While the native side refuses the command, a failure notice (a
    notification) follows each call; only the download calls count here."""
    return wait_until(lambda: len(found := [c["params"] for c in calls(server) if "url" in c.get("params", {})])
                      >= count and found, HANG, f"{count} download calls", details=lambda: f"calls: {calls(server)}")


def test_download_decisions(launch_product, server, main_page):
    main_page(body="".join(f'<a href="{address}"' + ("" if name is None else f' download="{name}"') + ">link</a>"
                           for address, name, _ in DOWNLOAD_DECISIONS), script=CLICK_EACH_LINK)
    launch_product()
    taken = server.wait_result("taken")
    assert list(zip([c[0] for c in DOWNLOAD_DECISIONS], taken)) == [(a, d) for a, _, d in DOWNLOAD_DECISIONS]
    forced = [server.url(address) for address, _, download in DOWNLOAD_DECISIONS if download]
    assert [sent["url"] for sent in sent_downloads(server, len(forced))] == forced


# A download link without a name of its own: [address, the file name].
LINK_FILE_NAMES = [
    ("https://example.com/docs/a%20b.pdf", "a b.pdf"),
    ("https://example.com/docs/a%2Fb.pdf", "a%2Fb.pdf"),  # a decoded slash keeps the encoded form
    ("https://example.com/docs/%E2%80%AEfdp.exe", "%E2%80%AEfdp.exe"),  # a format character
    ("https://example.com/docs/%ZZ.pdf", "%ZZ.pdf"),
]
# An image downloaded from the context menu: [address, the file name as a
# pattern]; an address without a file name gives one made of the time and
# the image's kind.
IMAGE_FILE_NAMES = [
    ("data:image/svg+xml;utf8,<svg/>", r"image-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.svg"),
    ("data:image/jpeg;base64,AAAA", r"image-.*\.jpg"),
    ("SERVER/render?fmt=webp", r"image-.*\.webp"),  # the test server's, which the page loads
    ("SERVER/render", r"image-.*\.png"),
]

# Opens the context menu of each image in turn and takes the entry that opens
# under the pointer. An image held in the page (a data address) goes to the
# engine's own download through a named link, which the page sees and
# cancels; the others go to the download command.
DOWNLOAD_EACH_IMAGE = """
addEventListener('load', () => {
  const entries = [];
  const engineNames = [];
  addEventListener('click', (event) => {
    if (event.target.tagName === 'A' && event.target.hasAttribute('download')) {
      engineNames.push(event.target.download);
      event.preventDefault();
    }
  }, true);
  for (const image of document.querySelectorAll('img')) {
    image.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true, clientX: 10, clientY: 10}));
    const entry = document.elementFromPoint(40, 24);
    entries.push(entry.textContent);
    entry.click();
  }
  __report('images', {entries, engineNames});
});"""


def test_download_file_names(launch_product, server, main_page):
    image_names = [(address.replace("SERVER", server.origin), name) for address, name in IMAGE_FILE_NAMES]
    links = "".join(f'<a href="{address}">link</a>' for address, _ in LINK_FILE_NAMES)
    images = "".join(f'<img src="{address}" width="20" height="20">' for address, _ in image_names)
    main_page(body=links + images, script=CLICK_EACH_LINK + DOWNLOAD_EACH_IMAGE)
    launch_product()
    assert server.wait_result("taken") == [True] * len(LINK_FILE_NAMES)
    images = server.wait_result("images")
    assert images["entries"] == ["Download Image"] * len(image_names)
    sent = sent_downloads(server, len(LINK_FILE_NAMES) + 2)
    assert [s["filename"] for s in sent[:len(LINK_FILE_NAMES)]] == [name for _, name in LINK_FILE_NAMES]
    # The page's images first, then those of the web, as the page listed them.
    names = images["engineNames"] + [s["filename"] for s in sent[len(LINK_FILE_NAMES):]]
    assert [s["url"] for s in sent[len(LINK_FILE_NAMES):]] == [a for a, _ in image_names[2:]]
    for (address, pattern), name in zip(image_names, names):
        assert re.fullmatch(pattern, name), (address, name)


# --- Notifications ----------------------------------------------------------

def test_notification_replacement_and_its_call(launch_product, server, main_page):
    main_page(script="""
      addEventListener('load', async () => {
        const events = [];
        const first = new Notification('Hello', {body: 'World', tag: 't', icon: '/icon.png'});
        first.onclose = () => events.push('first close');
        const shape = {
          permission: Notification.permission,
          requested: await Notification.requestPermission(),
          keys: Object.keys(first).sort(),
          id: first._id,
          dataDefault: first.data, dirDefault: first.dir,
        };
        const second = new Notification('Again', {tag: 't'});
        second.onerror = () => events.push('second error');
        second.onshow = () => events.push('second show');
        await new Promise((resolve) => setTimeout(resolve, 50));
        shape.events = events;
        let badge = null;
        try { await navigator.setAppBadge(NaN); } catch (error) { badge = error.name + ': ' + error.message; }
        shape.badge = badge;
        __report('shape', shape);
      });""")
    launch_product()
    shape = server.wait_result("shape")
    assert shape["permission"] == shape["requested"] == "granted"
    assert shape["keys"] == ["requireInteraction", "timestamp"]
    assert shape["dataDefault"] is None and shape["dirDefault"] == "auto"
    assert shape["badge"] == "TypeError: Badge count must be a finite number."
    assert re.fullmatch(r"lumo-1-[0-9a-z]{1,8}", shape["id"])
    # The same tag replaced the first: "close" for it, and a withdrawal.
    assert "first close" in shape["events"]
    sent = wait_calls(server, 3)
    notifications = [c["params"] for c in sent if "params" in c]
    assert notifications[0] == {"id": shape["id"], "title": "Hello", "body": "World",
                                "icon": server.url("/icon.png"), "silent": False}
    assert notifications[1]["title"] == "Again" and notifications[1]["id"].startswith("lumo-2-")
    assert {"id": shape["id"]} in sent


# The shape that pages and their libraries test, as on the engine's own
# Notification: [expression, value].
NOTIFICATION_SHAPE_CASES = [
    ("(() => { try { new Notification(); return 'made'; } catch (e) { return e.name; } })()", "TypeError"),
    ("Notification.name", "Notification"),
    ("Notification.length", 1),
    ("String(new Notification('a'))", "[object Notification]"),
    ("Object.prototype.toString.call(Notification.prototype)", "[object Notification]"),
    ("READ_ONLY.map((name) => { const d = Object.getOwnPropertyDescriptor(Notification.prototype, name);"
     " return [name, typeof d.get, d.set, d.enumerable]; })",
     [[name, "function", None, True] for name in ["title", "body", "tag", "icon", "dir", "lang"]]),
    # Writes neither change the value nor leave an own property.
    ("(() => { const n = new Notification('T', {body: 'B', tag: 'g', icon: '/i.png', dir: 'rtl', lang: 'fr'});"
     " for (const name of READ_ONLY) n[name] = 'changed';"
     " return [READ_ONLY.map((name) => n[name]), READ_ONLY.filter((name) => Object.hasOwn(n, name))]; })()",
     [["T", "B", "g", "ORIGIN/i.png", "rtl", "fr"], []]),
    ("(() => { try { return Notification.prototype.title; } catch (e) { return e.name; } })()", "TypeError"),
    # Accessors are named as the interface names them; operations are
    # enumerable, as every interface member is.
    ("['onclick', 'onshow', 'onerror', 'onclose', 'title', 'dir', 'lang', 'body', 'tag', 'icon', 'silent', 'data']"
     ".map((name) => { const d = Object.getOwnPropertyDescriptor(Notification.prototype, name);"
     " return [d.get.name, d.set ? d.set.name : null, d.enumerable]; })",
     [[f"get {name}", f"set {name}", True] for name in ["onclick", "onshow", "onerror", "onclose"]]
     + [[f"get {name}", None, True] for name in ["title", "dir", "lang", "body", "tag", "icon", "silent", "data"]]),
    ("Object.getOwnPropertyDescriptor(Notification, 'permission').get.name", "get permission"),
    # An operation called on something that is no notification throws.
    ("[{}, null, Notification.prototype].map((self) => { try { Notification.prototype.close.call(self);"
     " return 'returned'; } catch (e) { return e.name; } })", ["TypeError"] * 3),
    ("[Object.getOwnPropertyDescriptor(Notification, 'requestPermission'),"
     " Object.getOwnPropertyDescriptor(Notification.prototype, 'close')]"
     ".map((d) => [d.value.name, d.value.length, d.enumerable, d.writable, d.configurable])",
     [["requestPermission", 0, True, True, True], ["close", 0, True, True, True]]),
    # silent: the option, or null; data: a structured clone of the option,
    # the same object on every read; neither is an own property.
    ("[new Notification('a').silent, new Notification('a', {silent: false}).silent,"
     " new Notification('a', {silent: true}).silent, new Notification('a').data]", [None, False, True, None]),
    ("(() => { const data = {list: [1, 2], when: new Date(0)};"
     " const n = new Notification('a', {data}); const read = n.data;"
     " return [read === data, read === n.data, read.list.join(), read.when instanceof Date,"
     " Object.hasOwn(n, 'data'), Object.hasOwn(n, 'silent')]; })()",
     [False, True, "1,2", True, False, False]),
    ("(() => { try { new Notification('a', {data: () => 1}); return 'made'; } catch (e) { return e.name; } })()",
     "DataCloneError"),
]


def test_notification_has_the_standard_shape(launch_product, server, main_page):
    main_page(script=f"""
      const READ_ONLY = ['title', 'body', 'tag', 'icon', 'dir', 'lang'];
      addEventListener('load', () => {{
        __report('shape', {json.dumps([expression for expression, _ in NOTIFICATION_SHAPE_CASES])}.map((expression) => {{
          try {{ return eval(expression); }} catch (error) {{ return 'threw ' + error; }}
        }}));
      }});""")
    launch_product()
    got = server.wait_result("shape")
    want = json.loads(json.dumps([value for _, value in NOTIFICATION_SHAPE_CASES]).replace("ORIGIN", server.origin))
    expressions = [expression for expression, _ in NOTIFICATION_SHAPE_CASES]
    assert dict(zip(expressions, got)) == dict(zip(expressions, want))


# --- Installation -----------------------------------------------------------

def test_installed_once_in_the_main_frame_only(launch_product, server, main_page):
    server.route("/frame.html", "<!doctype html><title>frame</title><p>frame</p>")
    main_page(body='<iframe src="/frame.html"></iframe>', script="""
      addEventListener('load', () => {
        const frame = document.querySelector('iframe').contentWindow;
        __report('install', {
          main: typeof hasImmersiveHeader, immersive: hasImmersiveHeader(),
          frame: typeof frame.hasImmersiveHeader,
          frameNotification: frame.Notification === window.Notification,
        });
        localStorage.setItem('htmlZoom', '130%');
        __LUMO_NATIVE__.core.invoke('set_zoom', {percent: 130});
      });""")
    product = launch_product()
    install = server.wait_result("install")
    assert install == {"main": "function", "immersive": False, "frame": "undefined", "frameNotification": False}
    # One keyup, one call: the listeners exist once in this document.
    press(product.wait_visible(MAIN)[0], "ctrl+equal")
    wait_calls(server, 2)
    holds_for(lambda: calls(server) == [{"percent": 130}, {"percent": 140}], 0.5, "exactly one call per key")


# --- Site styles ------------------------------------------------------------

@pytest.mark.parametrize("immersive", [False, True])
def test_site_styles(launch_product, server, main_page, main_window, immersive):
    main_window["hide_window_decorations"] = immersive
    main_page(script="""
      addEventListener('load', () => {
        const strip = document.getElementById('lumo-top-dom');
        const style = (id) => { const e = document.getElementById(id); return e ? e.textContent : null; };
        __report('styles', {
          content: style('lumo-content-style'), top: style('lumo-top-padding-style'),
          strip: strip ? [getComputedStyle(strip).position, getComputedStyle(strip).height,
                          getComputedStyle(strip).zIndex, strip.parentElement === document.body] : null,
        });
      });""")
    launch_product()
    styles = server.wait_result("styles")
    # 127.0.0.1 is in no entry of the site table: the scroll bar rule alone.
    assert styles["content"] == "html::-webkit-scrollbar { display: none !important; }"
    if immersive:
        assert styles["top"].startswith("#lumo-top-dom {")
        assert styles["strip"] == ["fixed", "20px", "99999", True]
    else:
        assert styles["top"] is None and styles["strip"] is None
