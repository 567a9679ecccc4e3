"""The product's page scripts beside a site's own scripts and embedded
frames: a site that declares the same names still runs and every feature
still works; a frame cannot open anything outside the application without a
click; a click the page cancelled stays cancelled; a popup knows it is one.

What the program opens outside itself is seen through a fake default handler
of web, mail and telephone addresses (harness.page_scripts.fake_browser);
clicks and keys are real (xdotool), so pages see trusted events."""
import re

import pytest

from harness import HANG, X, wait_until
from harness.page_scripts import (fake_browser, js_literal, opened_addresses, page_script_listing, press, scripted_page,
                                  wait_result_where)
from harness.product import MAIN_TITLE, SOURCE_DIR, Gate, holds_for
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"

# What the page scripts publish for pages, site styles and the user's script.
PUBLISHED = ["lumoConfig", "__LUMO_NATIVE__", "__LUMO_INJECT_STYLE__", "lumoToast", "__lumoNotificationClick",
             "lumoFind", "__LUMO_FIND_SCRIPT__", "__LUMO_FULLSCREEN_POLYFILL__", "__SHELL_API__",
             "hasImmersiveHeader", "isChineseLanguage", "getDesktopPlatform", "isNonMacDesktop", "getUserLanguage"]


def declared_names():
    """{name: keyword} of every name declared at the outer level of a file of
    the product's page scripts, as the build lists them, and the names they
    publish; a site may well use any of them for its own."""
    declared = {}
    for script in page_script_listing():
        if not script["name"].startswith("inject::"):
            continue
        for file in script["files"]:
            text = (SOURCE_DIR / file).read_text()
            for keyword, name in re.findall(r"^(?:async )?(function|const|let|class) ([A-Za-z_$][\w$]*)", text, re.M):
                declared.setdefault(name, keyword)
    for name in PUBLISHED:
        declared.setdefault(name, "published")
    return declared


def colliding_scripts(declared):
    """One classic script per name, each declaring it with const, let, class
    or function in turn; a name the product declares as a function the site
    declares as one too, which records a call, so that a call of the site's
    own function by the product's scripts shows. A script that fails as a
    whole never records that it ran."""
    kinds = ["const {} = 1;", "let {} = {{}};", "class {} {{}}",
             "function {}() {{ siteHijacked.push('{}'); return undefined; }}"]
    scripts = []
    for i, name in enumerate(sorted(declared)):
        kind = kinds[3] if declared[name] == "function" else kinds[i % 4]
        scripts.append(f"<script>{kind.format(name, name)} siteRan.push({js_literal(name)});</script>")
    return "<script>var siteRan = [], siteHijacked = [];</script>" + "".join(scripts)


def site_state(key, names):
    """A script that reports, every 100 ms, which declaring scripts did not
    run, the names the product's scripts called, and the stored zoom."""
    return f"""<script>
const siteNames = {js_literal(names)};
setInterval(() => fetch('/result/{key}', {{method: 'POST', body: JSON.stringify({{
  missing: siteNames.filter((name) => !siteRan.includes(name)), hijacked: siteHijacked,
  zoom: localStorage.getItem('htmlZoom')}})}}), 100);
</script>"""


def band(i, attributes, text="link"):
    """A link filling the 600x40 band number i from the top."""
    return f'<a style="position:absolute;left:0;top:{40 * i}px;display:block;height:40px;width:600px" ' \
           f'{attributes}>{text} {i}</a>'


FRAME_TOP = 200  # where the embedded frame starts in the window


def frame_markup(src):
    return (f'<iframe src="{src}" style="position:absolute;left:0;top:{FRAME_TOP}px;width:600px;height:120px;'
            'border:0"></iframe>')


def test_site_declaring_the_same_names_runs_and_keeps_every_feature(launch_product, server, foreign_server,
                                                                    main_window, home, tmp_path):
    main_window["enable_find"] = True
    opened = fake_browser(home, tmp_path)
    declared = declared_names()
    names = sorted(declared)
    assert [name for name, keyword in declared.items() if keyword == "function"], "no outer function found"
    external = f"http://localhost:{server.port}/elsewhere.html"
    from_frame = f"http://localhost:{server.port}/from-frame.html"
    foreign_server.route("/frame.html", "<!doctype html><body style='margin:0'>" + colliding_scripts(declared)
                         + band(0, f'href="{from_frame}"') + site_state("frame", names) + "</body>")
    server.route("/inside.html", scripted_page(title="inside"))
    server.route(MAIN_PAGE, f"<!doctype html><html><head><title>{MAIN_TITLE}</title></head>"
                 "<body style='margin:0'>" + colliding_scripts(declared)
                 + band(0, f'href="{external}" target="_blank"') + band(1, 'href="/inside.html" target="_blank"')
                 + frame_markup(foreign_server.url("/frame.html")) + site_state("top", names) + "</body></html>")
    product = launch_product()
    window = product.wait_visible(MAIN)[0]

    # Every script of the site ran, in the top document and in the frame.
    for where, at in (("top", server), ("frame", foreign_server)):
        state = wait_result_where(at, where, lambda s: True, f"the {where} document's state")
        assert state["missing"] == [], f"site scripts that failed in the {where} document: {state['missing']}"

    # A link to another site, in the page and in the frame: the system opener.
    X.click(window, 100, 20)
    wait_until(lambda: opened_addresses(opened) == [external], HANG, "the opener given the page's link",
               details=lambda: f"opened: {opened_addresses(opened)}")

    # The zoom keys (before a click in the frame takes the keyboard there).
    press(window, "ctrl+equal")
    wait_result_where(server, "top", lambda s: s["zoom"] == "110%", "the zoom stored by Ctrl+=")

    X.click(window, 100, FRAME_TOP + 20)
    wait_until(lambda: opened_addresses(opened) == [external, from_frame], HANG, "the opener given the frame's link",
               details=lambda: f"opened: {opened_addresses(opened)}")

    for where, at in (("top", server), ("frame", foreign_server)):
        assert at.results[where]["hijacked"] == [], f"the site's own functions called in the {where} document"

    # An internal new-tab link stays in the application's window.
    X.click(window, 100, 60)
    server.wait_request("/inside.html")
    assert len(product.windows()) == 1
    assert opened_addresses(opened) == [external, from_frame]


# Nothing opens without a gesture -----------------------------------------------

FORGING_FRAME = """
<script>
const url = (name) => 'http://localhost:TOP_PORT/' + name;
addEventListener('load', () => {
  const forged = document.getElementById('forged');
  // Every way a frame could try without a click of the user.
  for (let i = 0; i < 3; i++) top.postMessage({type: 'lumo:frame-external-link', url: url('posted-' + i)}, '*');
  for (const field of ['proof', 'key', 'secret', 'token', 'nonce'])
    top.postMessage({type: 'lumo:frame-external-link', url: url('guessed-' + field), [field]: 'x'}, '*');
  // The native channel of the frame link bridge, open to page code as well.
  const channel = window.webkit.messageHandlers.lumoFrameLink;
  for (const text of [url('bare'), '0'.repeat(32) + url('zeros'), {url: url('object')}])
    channel.postMessage(text);
  forged.click();
  forged.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}));
  document.getElementById('mail').click();
  const opened = window.open(url('frame-open'));
  // The links above may send the frame elsewhere, which stops its requests:
  // the top page reports for it, and a message is handed over at once.
  top.postMessage({frameReady: String(opened)}, '*');
});
</script>"""


def test_nothing_opens_without_a_gesture(launch_product, server, foreign_server, home, tmp_path):
    opened = fake_browser(home, tmp_path)
    url = lambda name: f"http://localhost:{server.port}/{name}"  # noqa: E731
    foreign_server.route("/frame.html", "<!doctype html><body style='margin:0'>"
                         + band(0, f'href="{url("frame-link")}"') + band(1, f'id="forged" href="{url("synthetic")}"')
                         + band(2, 'id="mail" href="mailto:frame@example.com"')
                         + FORGING_FRAME.replace("TOP_PORT", str(server.port)) + "</body>")
    server.route(MAIN_PAGE, scripted_page(
        f"<button style='position:absolute;left:0;top:0;width:600px;height:40px' "
        f"onclick=\"window.open('{url('clicked-open')}')\">open</button>"
        + frame_markup(foreign_server.url("/frame.html")),
        f"""addEventListener('load', () => {{
              const results = [];
              for (let i = 0; i < 5; i++) results.push(window.open({js_literal(url('loop-'))} + i));
              report('top-ready', results.map(String));
            }});
            addEventListener('message', (event) => {{
              if (event.data && 'frameReady' in event.data) report('frame-ready', event.data.frameReady);
            }});""", title=MAIN_TITLE))
    product = launch_product()
    window = product.wait_visible(MAIN)[0]
    assert server.wait_result("top-ready") == ["null"] * 5
    assert server.wait_result("frame-ready") == "null"

    # What the user clicks still opens, once each.
    X.click(window, 100, 20)
    X.click(window, 100, FRAME_TOP + 20)
    expected = sorted([url("clicked-open"), url("frame-link")])
    wait_until(lambda: sorted(opened_addresses(opened)) == expected, HANG, "the two clicked addresses opened",
               details=lambda: f"opened: {opened_addresses(opened)}")
    holds_for(lambda: sorted(opened_addresses(opened)) == expected, 1.0, "nothing else opened",
              details=lambda: f"opened: {opened_addresses(opened)}")


# A request of the page's own while its script follows a mail or telephone
# link: the page stays, and so does the request.
HOLDING_PAGE = """<script>
addEventListener('load', () => {
  const say = (key, value) => top.postMessage({held: [key, value]}, '*');
  const answer = fetch('/held').then((response) => response.text());
  ACTION;
  say('acted', true);
  answer.then((text) => say('outcome', 'answered ' + text), (error) => say('outcome', 'failed: ' + error));
});
</script>"""

MAIL_OR_TELEPHONE = [
    ("frame", "document.getElementById('mail').click()"),
    ("frame", "location.href = 'tel:+123456'"),
    ("top", "location.href = 'mailto:top@example.com'"),
]


@pytest.mark.parametrize("where,action", MAIL_OR_TELEPHONE)
def test_a_mail_or_telephone_address_keeps_the_pages_requests(launch_product, server, foreign_server, home,
                                                               tmp_path, where, action):
    fake_browser(home, tmp_path)
    page = band(0, 'id="mail" href="mailto:frame@example.com"') + HOLDING_PAGE.replace("ACTION", action)
    foreign_server.route("/frame.html", "<!doctype html><body style='margin:0'>"
                         + (page if where == "frame" else "") + "</body>")
    server.route(MAIN_PAGE, scripted_page(
        frame_markup(foreign_server.url("/frame.html")) + (page if where == "top" else ""),
        """addEventListener('message', (event) => {
             if (event.data && event.data.held) report(...event.data.held);
           });""", title=MAIN_TITLE))
    held = Gate("kept")
    (foreign_server if where == "frame" else server).route("/held", held)
    try:
        launch_product()
        wait_until(held.arrived.is_set, HANG, "the page's request")
        server.wait_result("acted")
    finally:
        held.open()
    assert server.wait_result("outcome") == "answered kept"


# What page code can learn from a frame's link -----------------------------------

SEEING_TOP = """
const url = (name) => 'http://localhost:' + location.port + '/' + name;
const seen = [];
// Records every message but the page's own, and replays each one with
// another address: from a frame of the page's own making and from the
// embedded frame, as a site or an advertisement could.
addEventListener('message', (event) => {
  const data = event.data;
  if (data && data.replayed) return;
  seen.push(data && typeof data === 'object' ? Object.keys(data).sort() : [typeof data]);
  report('seen', seen);
  if (!data || typeof data !== 'object') return;
  const ownFrame = document.getElementById('helper').contentWindow;
  ownFrame.replay = Object.assign({}, data, {replayed: true, url: url('replayed-top')});
  ownFrame.eval("top.postMessage(replay, '*')");
  document.getElementById('ad').contentWindow.postMessage(
    Object.assign({}, data, {replayed: true, url: url('replayed-frame')}), '*');
});
"""

REPLAYING_FRAME = """<script>
addEventListener('message', (event) => {
  if (event.data && event.data.replayed) top.postMessage(event.data, '*');
});
addEventListener('load', () => fetch('/result/frame-ready', {method: 'POST', body: 'true'}));
</script>"""


def test_a_frame_link_gives_page_code_nothing_to_replay(launch_product, server, foreign_server, home, tmp_path):
    opened = fake_browser(home, tmp_path)
    link = f"http://localhost:{server.port}/frame-link"
    foreign_server.route("/frame.html", "<!doctype html><body style='margin:0'>" + band(0, f'href="{link}"')
                         + REPLAYING_FRAME + "</body>")
    server.route(MAIN_PAGE, scripted_page(
        '<iframe id="helper" src="about:blank" style="display:none"></iframe>'
        + frame_markup(foreign_server.url("/frame.html")).replace("<iframe ", '<iframe id="ad" '),
        SEEING_TOP, title=MAIN_TITLE))
    product = launch_product()
    window = product.wait_visible(MAIN)[0]
    foreign_server.wait_result("frame-ready")

    # The user's click in the frame still opens its link outside, and only that.
    X.click(window, 100, FRAME_TOP + 20)
    wait_until(lambda: link in opened_addresses(opened), 10, "the frame's link opened",
               details=lambda: f"opened: {opened_addresses(opened)}")
    holds_for(lambda: opened_addresses(opened) == [link], 1.5, "only the clicked link opened",
              details=lambda: f"opened: {opened_addresses(opened)}")
    # Whatever reached the page's listener carried nothing but a kind and an address.
    extra = [keys for keys in server.results.get("seen", []) if not set(keys) <= {"type", "url"}]
    assert extra == [], f"messages the page saw with more than a kind and an address: {extra}"


# A cancelled click stays cancelled ---------------------------------------------

def test_cancelled_new_tab_mail_and_telephone_links_open_nothing(launch_product, server, home, tmp_path):
    opened = fake_browser(home, tmp_path)
    server.route(MAIN_PAGE, scripted_page(
        band(0, 'id="kept-mail" href="mailto:kept@example.com" target="_blank"')
        + band(1, 'id="kept-tel" href="tel:0123456" target="_blank"')
        + band(2, 'href="mailto:sent@example.com" target="_blank"'),
        """document.getElementById('kept-mail').addEventListener('click', (event) => event.preventDefault());
           document.addEventListener('click', (event) => {
             if (event.target.id === 'kept-tel') event.preventDefault();
           });
           addEventListener('load', () => report('ready'));""", title=MAIN_TITLE))
    product = launch_product()
    window = product.wait_visible(MAIN)[0]
    server.wait_result("ready")
    for i in range(3):
        X.click(window, 100, 40 * i + 20)
    wait_until(lambda: opened_addresses(opened), HANG, "the uncancelled link opened")
    holds_for(lambda: opened_addresses(opened) == ["mailto:sent@example.com"], 1.0,
              "only the uncancelled link opened, once", details=lambda: f"opened: {opened_addresses(opened)}")


# Popups ------------------------------------------------------------------------

POPUP_PAGE = """addEventListener('load', async () => {
  const opener = window.opener !== null;
  // Moving on stops the page's requests: the report must have arrived first.
  await report(location.pathname.slice(1), {popup: window.lumoConfig.page_popup === true, opener});
  if (location.pathname === '/severed.html') { window.opener = null; location.href = '/severed-next.html'; }
});"""


def test_every_popup_keeps_its_configuration(launch_product, server, main_window):
    main_window["new_window"] = True
    for page in ("noopener.html", "severed.html", "severed-next.html"):
        server.route(f"/{page}", scripted_page("", POPUP_PAGE, title=page))
    server.route(MAIN_PAGE, scripted_page("", """addEventListener('load', () => {
        report('main', {popup: 'page_popup' in window.lumoConfig});
        window.open('/noopener.html', '_blank', 'noopener');
        window.open('/severed.html', '_blank');
      });""", title=MAIN_TITLE))
    launch_product()
    assert server.wait_result("main") == {"popup": False}
    assert server.wait_result("noopener.html") == {"popup": True, "opener": False}
    assert server.wait_result("severed.html") == {"popup": True, "opener": True}
    assert server.wait_result("severed-next.html") == {"popup": True, "opener": False}
