"""The smaller page scripts in the product's own windows: link rules and
sign-in detection, the frame link bridge, the native handle, style injection,
toasts, find in page, the full-screen emulation and the theme watcher.

Pages report to the server (/result/<key>); real input comes from xdotool
where the page must see a trusted event."""
import pytest

from harness import HANG, X, wait_until
from harness.page_scripts import (fake_browser, js_literal, leave_fullscreen_by_window_manager, opened_addresses,
                                  script_source, scripted_page, type_text, wait_result_where)
from harness.product import MAIN_TITLE, holds_for, request_paths
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)

MAIN = f"^{MAIN_TITLE}$"


def launch_on(launch_product, server, body="", script="", head="", headers=None):
    """Serves the main page with `body` and `script` and starts the product."""
    server.route(MAIN_PAGE, scripted_page(body, script, head, title=MAIN_TITLE), headers=headers)
    return launch_product()


def checked(result):
    """A page result that is not an error report."""
    assert not (isinstance(result, dict) and "error" in result), result.get("error")
    return result


# Link rules and sign-in detection --------------------------------------------

APP = "https://app.example.com/home"
LINK_POLICY_CASES = [
    ("normalizePopupUrl()", "about:blank"),
    ("normalizePopupUrl(' \\t ')", "about:blank"),
    ("normalizePopupUrl(null)", None),
    ("normalizePopupUrl('/next')", "/next"),
    ("requestsPopupWindow('', 'popup')", True),
    ("requestsPopupWindow('', 'popup=no,width=500')", False),
    ("requestsPopupWindow('', 'width=0,height=0')", False),
    ("requestsPopupWindow('', 'width = 500')", True),
    ("requestsPopupWindow('', 'innerHeight=20px')", True),
    ("requestsPopupWindow('', 'width=500,noopener')", False),
    ("requestsPopupWindow('', 'width=500 noreferrer=yes')", False),
    ("requestsPopupWindow('', 'width=500,noopener=0')", True),
    ("requestsPopupWindow('_TOP', 'width=500')", False),
    ("requestsPopupWindow('_Parent', 'popup')", False),
    ("requestsPopupWindow('named', undefined)", False),
    ("opensSignInPopups()", False),
    ("getRootDomain('a.b.example.co.uk')", "example.co.uk"),
    ("getRootDomain('co.uk')", "co.uk"),
    ("getRootDomain('localhost')", "localhost"),
    ("getRootDomain('WWW.Example.COM')", "example.com"),
    ("getRootDomain('me.github.io')", "me.github.io"),
    ("getRootDomain('192.168.3.4') === getRootDomain('10.0.3.4')", True),
    ("getRootDomain(undefined)", ""),
    ("typeof window.MULTI_PART_PUBLIC_SUFFIXES", "undefined"),
    ("MULTI_PART_PUBLIC_SUFFIXES.length", 20),
    # A valid pattern alone decides; without one, the same site counts.
    (f"createInternalUrlMatcher('^https://docs\\\\.')('https://docs.other.org/x', '{APP}')", True),
    (f"createInternalUrlMatcher('^https://docs\\\\.')('https://app.example.com/', '{APP}')", False),
    (f"createInternalUrlMatcher('')('https://cdn.example.com/a', '{APP}')", True),
    (f"createInternalUrlMatcher()('https://example.org/', '{APP}')", False),
    (f"createInternalUrlMatcher('(')('https://cdn.example.com/', '{APP}')", True),
    (f"createInternalUrlMatcher('')('/relative', '{APP}')", False),
    # Provider hosts.
    ("matchesAuthUrl('https://accounts.google.co.jp/o/oauth2/auth')", True),
    ("matchesAuthUrl('https://accounts.google.com.evil.net/')", False),
    ("matchesAuthUrl('https://appleid.apple.com/auth/authorize')", True),
    ("matchesAuthUrl('https://appleid.apple.com/account')", False),
    ("matchesAuthUrl('https://www.facebook.com/v19.0/dialog/oauth?x=1')", True),
    ("matchesAuthUrl('https://facebook.com/dialog/oauthx')", False),
    ("matchesAuthUrl('https://acme.okta.com/app')", True),
    ("matchesAuthUrl('https://www.okta.com/')", False),
    # Sign-in paths count on the own site, or with a sign-in key or a
    # return address on the own site.
    (f"matchesAuthUrl('https://app.example.com/login', '{APP}')", True),
    (f"matchesAuthUrl('/signin', '{APP}')", True),
    (f"matchesAuthUrl('https://app.example.com/login-tips', '{APP}')", False),
    (f"matchesAuthUrl('https://id.other.org/login', '{APP}')", False),
    (f"matchesAuthUrl('https://id.other.org/login?Client_ID=1', '{APP}')", True),
    (f"matchesAuthUrl('https://id.other.org/login?next=https://www.example.com/x', '{APP}')", True),
    (f"matchesAuthUrl('https://id.other.org/login?next=https%253A%252F%252Fexample.com%252F', '{APP}')", True),
    (f"matchesAuthUrl('https://id.other.org/login?next=https://elsewhere.net/', '{APP}')", False),
    (f"matchesAuthUrl('https://corp.other.org/saml2/sso', '{APP}')", False),
    (f"matchesAuthUrl('https://corp.other.org/adfs/ls/?wtrealm=x', '{APP}')", True),
    (f"matchesAuthUrl('https://other.org/page?u=https://accounts.google.com/', '{APP}')", False),
    (f"matchesAuthUrl('http://[bad', '{APP}')", False),
    ("isAuthPopup('https://example.org/', 'login')", True),
    ("isAuthPopup('https://example.org/', 'Login')", False),
    # The rules live in the scopes of the scripts that use them: none is a
    # global the page could see or replace.
    ("RULE_NAMES.filter((name) => name in window)", []),
]

# Mail and telephone links: [link attributes, the page cancels it first,
# address handed out or None].
PROTOCOL_CLICK_CASES = [
    ({"href": "mailto:a@example.com"}, False, "mailto:a@example.com"),
    ({"href": "TEL:+123"}, False, "tel:+123"),
    ({"href": "mailto:b@example.com", "target": "_blank"}, False, "mailto:b@example.com"),
    ({"href": "mailto:c@example.com"}, True, None),
    ({"href": "mailto:d@example.com", "download": ""}, False, None),
    ({"href": "mailto:e@example.com", "target": "side"}, False, None),
    ({"href": "https://example.org/"}, False, None),
]

# The shipped rules, run in the page in a scope of their own as the window
# builder installs them (the installed copies are out of the page's reach).
LINK_POLICY_SCRIPT = """
const RULE_NAMES = ['normalizePopupUrl', 'requestsPopupWindow', 'opensSignInPopups', 'MULTI_PART_PUBLIC_SUFFIXES',
  'getRootDomain', 'createInternalUrlMatcher', 'handleProtocolLinkClick', 'matchesAuthUrl', 'isAuthLink', 'isAuthPopup'];
addEventListener('load', () => {
  const rules = new Function(SOURCE + '\\nreturn {' + RULE_NAMES.join(', ') + '};')();
  const bound = {...rules, RULE_NAMES};
  const values = CASES.map((expression) => {
    try { return new Function(...Object.keys(bound), 'return (' + expression + ');')(...Object.values(bound)); }
    catch (error) { return 'threw ' + error; }
  });
  const box = document.getElementById('links');
  const opened = CLICKS.map(([attributes, cancel]) => {
    const anchor = document.createElement('a');
    for (const [name, value] of Object.entries(attributes)) anchor.setAttribute(name, value);
    anchor.textContent = 'link';
    box.replaceChildren(anchor);
    let handed = null;
    const listener = (event) => {
      if (cancel) event.preventDefault();
      rules.handleProtocolLinkClick(event, (url) => { handed = url; });
      // Nothing leaves the test page, whatever the rules said.
      event.preventDefault();
      event.stopPropagation();
    };
    box.addEventListener('click', listener);
    anchor.click();
    box.removeEventListener('click', listener);
    return handed;
  });
  report('link-policy', {values, opened, console: consoleLines});
});
"""


def test_link_rules_and_sign_in_detection(launch_product, server):
    source = script_source("link_policy") + "\n" + script_source("auth_detect")
    script = (f"const SOURCE = {js_literal(source)};\n"
              f"const CASES = {js_literal([c for c, _ in LINK_POLICY_CASES])};\n"
              f"const CLICKS = {js_literal([[a, cancel] for a, cancel, _ in PROTOCOL_CLICK_CASES])};\n"
              + LINK_POLICY_SCRIPT)
    launch_on(launch_product, server, '<div id="links"></div>', script)
    result = server.wait_result("link-policy")
    assert len(result["values"]) == len(LINK_POLICY_CASES)

    wrong = [(expression, expected, got) for (expression, expected), got
             in zip(LINK_POLICY_CASES, result["values"]) if got != expected]
    assert wrong == [], "\n".join(f"{e}: expected {x!r}, got {g!r}" for e, x, g in wrong)
    assert result["opened"] == [expected for _, _, expected in PROTOCOL_CLICK_CASES]

    console = result["console"]
    invalid = [text for level, text in console if text.startswith("[Lumo] Invalid internal_url_regex pattern:")]
    assert len(invalid) == 1 and "SyntaxError" in invalid[0]
    assert all(level == "error" for level, text in console if text in invalid)
    assert ["log", "[Lumo] OAuth URL detected: /signin"] in console
    detected = [text for level, text in console if level == "log" and "OAuth URL detected" in text]
    assert len(detected) == sum(1 for c, expected in LINK_POLICY_CASES
                                if expected is True and ("matchesAuthUrl(" in c and "window." not in c))


# Frame links -----------------------------------------------------------------

# Each link fills a 400x30 band of the frame, the button last; the frame sits
# at the top left of the window, so real clicks can reach each one.
FRAME_PAGE = """<!doctype html><html><body style="margin:0">
<style>a, button { display: block; height: 30px; width: 400px; margin: 0; padding: 0; border: 0; }</style>
<a id="external" href="https://other.example/a" data-keep>external</a>
<a id="download" href="https://other.example/file.zip" download data-keep>download</a>
<a id="fragment" href="#part" data-keep>fragment</a>
<a id="internal" href="/inside" data-keep>internal</a>
<a id="framed" href="https://other.example/framed" target="side" data-keep>named frame</a>
<a id="signin" href="https://accounts.google.com/o/oauth2/auth" data-keep>sign in</a>
<a id="mail" href="mailto:a@example.com">mail</a>
<a id="kept-mail" href="mailto:kept@example.com" data-cancel>kept mail</a>
<button id="open">window.open</button>
<script>
  for (const anchor of document.querySelectorAll('a[data-keep], a[data-cancel]'))
    anchor.addEventListener('click', (event) => event.preventDefault());
  // Whatever the bridge leaves alone stays in this page.
  addEventListener('click', (event) => event.preventDefault());
  document.getElementById('open').addEventListener('click', () => {
    let opened = 'not called';
    if (!window.lumoConfig.force_internal_navigation) opened = window.open('https://other.example/opened');
    parent.postMessage({type: 'test-done', opened: opened === null ? null : String(opened)}, '*');
  });
  addEventListener('load', () => fetch('/result/frame-ready', {method: 'POST', body: 'true'}));
</script></body></html>"""
FRAME_BANDS = 9

FRAME_HOST_SCRIPT = """
addEventListener('message', (event) => {
  if (event.data && event.data.type === 'test-done') report('frame-links', {opened: event.data.opened});
});
"""


@pytest.mark.parametrize("force_internal", [False, True])
def test_frame_links_open_external_destinations_outside(launch_product, server, foreign_server, main_window,
                                                        force_internal, home, tmp_path):
    main_window["force_internal_navigation"] = force_internal
    opened = fake_browser(home, tmp_path)
    foreign_server.route("/frame.html", FRAME_PAGE)
    product = launch_on(launch_product, server,
                        f'<iframe src="{foreign_server.url("/frame.html")}" style="position:absolute;left:0;top:0;'
                        f'width:420px;height:{30 * FRAME_BANDS + 10}px;border:0"></iframe>', FRAME_HOST_SCRIPT)
    window = product.wait_visible(MAIN)[0]
    foreign_server.wait_result("frame-ready")
    # Only what the user clicks in a frame leaves.
    for band in range(FRAME_BANDS):
        X.click(window, 100, 30 * band + 15)
    result = server.wait_result("frame-links")
    expected = [] if force_internal else sorted(["https://other.example/a", "mailto:a@example.com",
                                                 "https://other.example/opened"])
    assert result == {"opened": "not called" if force_internal else None}
    if expected:
        wait_until(lambda: len(opened_addresses(opened)) >= len(expected), 10, "the frame's links opened",
                   details=lambda: f"opened: {opened_addresses(opened)}")
    holds_for(lambda: sorted(opened_addresses(opened)) == expected, 1.0, "only the clicked links opened",
              details=lambda: f"opened: {opened_addresses(opened)}")


# What pages and feature tests read of window.open, as the standard gives it
# (its arguments are all optional, so it declares none, and called on
# something that is no window it throws a TypeError): the top document and a
# frame of another site, each with the program's replacement in place.
OPEN_SHAPE = """[window.open.length, window.open.name, typeof window.open,
                 Object.getOwnPropertyDescriptor(window.open, 'length').configurable,
                 (() => { try { window.open.call({}, '#no-window'); return 'returned'; } catch (e) { return e.name; } })()]"""

# Called on the window of another site, the frame's, window.open is refused.
OTHER_SITES_WINDOW = """(() => { try { window.open.call(frames[0], '#no-window'); return 'returned'; }
                                 catch (e) { return e.name; } })()"""


@pytest.mark.parametrize("new_window", [False, True])
def test_window_open_keeps_the_standard_shape(launch_product, server, foreign_server, main_window,
                                                        new_window):
    main_window["new_window"] = new_window
    foreign_server.route("/frame.html", "<!doctype html><script>addEventListener('load', () => fetch("
                         f"'/result/frame', {{method: 'POST', body: JSON.stringify({OPEN_SHAPE})}}));</script>")
    launch_on(launch_product, server, f'<iframe src="{foreign_server.url("/frame.html")}"></iframe>',
              f"addEventListener('load', () => report('top', [...{OPEN_SHAPE}, {OTHER_SITES_WINDOW}]));")
    expected = [0, "open", "function", True, "TypeError"]
    assert {"top": server.wait_result("top"), "frame": foreign_server.wait_result("frame")} == \
        {"top": expected + ["SecurityError"], "frame": expected}


# window.open without an address names a window and goes nowhere: an existing
# frame or the caller's own window is handed back as it is, without a load
# (neither of "undefined" nor of about:blank). Called from the top document
# and from a frame, each through the program's replacement; a name that no
# window has yet still gets a new, blank one.
NO_ADDRESS_CALLS = """(target, parentWindow) => ({
  undefinedToFrame: window.open(undefined, 'foo') === target,
  emptyToFrame: window.open('', 'foo') === target,
  toParent: window.open(undefined, parentWindow === window ? '_self' : '_parent') === parentWindow,
})"""
NO_ADDRESS_FRAME = """<!doctype html><script>
addEventListener('pagehide', () => parent.report('left-' + location.pathname.slice(1), location.href));
window.calls = CALLS;
</script>"""


@pytest.mark.parametrize("new_window", [False, True])
def test_window_open_without_an_address_loads_nothing(launch_product, server, main_window, new_window):
    main_window["new_window"] = new_window
    frame = NO_ADDRESS_FRAME.replace("CALLS", NO_ADDRESS_CALLS)
    server.route("/foo.html", frame)
    server.route("/caller.html", frame)
    launch_on(launch_product, server, '<iframe name="foo" src="/foo.html"></iframe>'
              '<iframe name="caller" src="/caller.html"></iframe>',
              f"""addEventListener('pagehide', () => report('left-app.html', location.href));
addEventListener('load', () => {{
  const foo = frames.foo;
  const results = {{top: ({NO_ADDRESS_CALLS})(foo, window), frame: frames.caller.calls(foo, window)}};
  const fresh = window.open(undefined, 'fresh');
  results.fresh = fresh !== null && fresh !== window && fresh.location.href;
  report('no-address', results);
}});""")
    result = server.wait_result("no-address")
    handed_back = {"undefinedToFrame": True, "emptyToFrame": True, "toParent": True}
    assert result == {"top": handed_back, "frame": handed_back, "fresh": "about:blank"}
    loads = ["/app.html", "/foo.html", "/caller.html"]
    def left():
        return {key: value for key, value in server.results.items() if key.startswith("left-")}
    holds_for(lambda: not left() and request_paths(server) == loads, 1.0, "no window of the page loaded again",
              details=lambda: f"left: {left()}, requests: {request_paths(server)}")


# Native handle ---------------------------------------------------------------

# [the call on the current window (or the handle), the command, its argument
# object] for a shell whose current window is "lumo-7".
WINDOW_OPERATION_CASES = [
    ("w.close()", "plugin:window|close", {"label": "lumo-7"}),
    ("w.startDragging()", "plugin:window|start_dragging", {"label": "lumo-7"}),
    ("w.isFullscreen()", "plugin:window|is_fullscreen", {"label": "lumo-7"}),
    ("w.setFullscreen(true)", "plugin:window|set_fullscreen", {"label": "lumo-7", "value": True}),
    ("w.setFullscreen()", "plugin:window|set_fullscreen", {"label": "lumo-7"}),
    ("w.toggleMaximize()", "plugin:window|toggle_maximize", {"label": "lumo-7"}),
    ("w.maximize()", "plugin:window|maximize", {"label": "lumo-7"}),
    ("w.minimize()", "plugin:window|minimize", {"label": "lumo-7"}),
    ("w.setResizable(false)", "plugin:window|set_resizable", {"label": "lumo-7", "value": False}),
    ("w.theme()", "plugin:window|theme", {"label": "lumo-7"}),
    ("n.shell.open('https://example.org/', 'viewer')", "plugin:shell|open",
     {"path": "https://example.org/", "with": "viewer"}),
    ("n.core.invoke('custom', {a: 1}, {headers: {}})", "custom", {"a": 1}),
]

NATIVE_HANDLE_SCRIPT = """
// The shipped script run again against a window of the test's making.
function runHandle(fakeWindow) { new Function('window', SOURCE)(fakeWindow); return fakeWindow; }
function recorder(metadata) {
  const calls = [];
  const internals = {invoke: (command, args) => { calls.push([command, args]); return Promise.resolve('ok'); }};
  if (metadata) internals.metadata = metadata;
  return {calls, fake: runHandle({__SHELL_INTERNALS__: internals})};
}
addEventListener('load', async () => {
  const n = window.__LUMO_NATIVE__;
  const w = n.window.getCurrentWindow();
  const descriptor = Object.getOwnPropertyDescriptor(window, '__LUMO_NATIVE__');
  window.__LUMO_NATIVE__ = {};
  n.core.invoke = null;
  const strictThrows = (() => { 'use strict'; try { window.__LUMO_NATIVE__ = {}; return false; }
                                catch (error) { return error instanceof TypeError; } })();
  const real = {
    descriptor: [descriptor.writable, descriptor.enumerable, descriptor.configurable],
    frozen: [n, n.core, n.window, n.shell, w].every(Object.isFrozen),
    sameWindow: n.window.getCurrentWindow() === w,
    kept: window.__LUMO_NATIVE__ === n && typeof n.core.invoke === 'function',
    deleted: delete window.__LUMO_NATIVE__,
    strictThrows,
    isFullscreen: await w.isFullscreen(),
    theme: await w.theme(),
    unknown: await n.core.invoke('no_such_command').then(() => 'resolved', String),
  };

  const ops = [];
  for (const expression of OPERATIONS) {
    const {calls, fake} = recorder({currentWindow: {label: 'lumo-7'}});
    const n = fake.__LUMO_NATIVE__, w = n.window.getCurrentWindow();
    eval(expression);
    ops.push(calls.map(([command, args]) => [command, args, Object.keys(args)]));
  }
  const unlabelled = recorder(undefined);
  unlabelled.fake.__LUMO_NATIVE__.window.getCurrentWindow().setFullscreen();
  const [[, args]] = unlabelled.calls;

  const bare = runHandle({}).__LUMO_NATIVE__;
  const rejections = await Promise.all([bare.core.invoke('x'), bare.window.getCurrentWindow().close(),
                                        bare.shell.open('https://example.org/')]
    .map((promise) => promise.then(() => 'resolved', (error) => error instanceof Error && error.message)));

  const first = Object.freeze({});
  const again = runHandle({__LUMO_NATIVE__: first}).__LUMO_NATIVE__ === first;
  report('native-handle', {real, ops, unlabelled: [Object.keys(args), 'label' in args, args.label === undefined],
                           rejections, again});
});
"""


def test_native_handle(launch_product, server):
    script = (f"const SOURCE = {js_literal(script_source('native_handle'))};\n"
              f"const OPERATIONS = {js_literal([c for c, _, _ in WINDOW_OPERATION_CASES])};\n"
              + NATIVE_HANDLE_SCRIPT)
    launch_on(launch_product, server, "", script)
    result = checked(server.wait_result("native-handle"))

    real = result["real"]
    # Not writable, so assignments cannot replace it; configurable, so a
    # site's own declaration of the name shadows it instead of failing.
    assert real["descriptor"] == [False, False, True]
    assert real["frozen"] and real["sameWindow"] and real["kept"] and real["strictThrows"]
    assert real["deleted"] is True
    assert real["isFullscreen"] is False and real["theme"] in ("light", "dark")
    assert "no_such_command" in real["unknown"]

    assert result["ops"] == [[[command, args, list(args)]] for _, command, args in WINDOW_OPERATION_CASES]
    # No current window: the label is sent as undefined, and no value key.
    assert result["unlabelled"] == [["label"], True, True]
    assert result["rejections"] == ["[Lumo] native bridge unavailable"] * 3
    assert result["again"] is True


# The shell's global page API: user code written for it finds the native
# handle under that name, but only local content gets it unasked.
# [window kind, host of the page, whether __SHELL_API__ is the native handle]
SHELL_API_CASES = [
    ("web", "127.0.0.1", False),
    ("web", "appasset.localhost", False),
    ("local", "127.0.0.1", False),
    ("local", "appasset.localhost", True),
]

# The alias for a user script that names the API, run in the page as the
# program installs it: it gives the handle, and keeps an API already there.
USER_SCRIPT_ALIAS = """
addEventListener('load', () => {
  const installed = window.__SHELL_API__;
  const alias = new Function(SOURCE);
  const given = {};
  delete window.__SHELL_API__;
  alias();
  const fresh = window.__SHELL_API__ === window.__LUMO_NATIVE__;
  window.__SHELL_API__ = given;
  alias();
  report('shell-api', {installed: installed === window.__LUMO_NATIVE__, fresh, kept: window.__SHELL_API__ === given});
});
"""


@pytest.mark.parametrize("kind, host, aliased", SHELL_API_CASES)
def test_shell_api_alias(launch_product, server, main_window, kind, host, aliased):
    main_window.update(url_type=kind, url=f"http://{host}:{server.port}{MAIN_PAGE}")
    script = f"const SOURCE = {js_literal(script_source('shell_api_alias'))};\n" + USER_SCRIPT_ALIAS
    launch_on(launch_product, server, "", script)
    assert server.wait_result("shell-api") == {"installed": aliased, "fresh": True, "kept": True}


# Style injection -------------------------------------------------------------

INJECT_STYLE_SCRIPT = """
const inject = window.__LUMO_INJECT_STYLE__;
const color = (id) => getComputedStyle(document.getElementById(id)).color;
const kind = (value) => value instanceof CSSStyleSheet ? 'sheet'
  : value instanceof HTMLStyleElement ? (value.sheet ? 'element' : 'blocked element') : String(value);
addEventListener('load', () => {
  const first = inject('#probe { color: rgb(1, 2, 3); }', 'probe-style');
  const second = inject('#probe { color: rgb(9, 9, 9); }', 'probe-style');
  // Other scripts add sheets of their own meanwhile: count only these.
  const unnamed = () => [...document.querySelectorAll('style')].filter((s) => s.textContent.includes('#other')).length
    + document.adoptedStyleSheets.filter((s) => s.cssRules[0] && s.cssRules[0].selectorText === '#other').length;
  inject('#other { color: rgb(4, 5, 6); }');
  inject('#other { color: rgb(4, 5, 6); }');
  const imports = IMPORTS.map((css, i) => kind(inject(css, 'import-' + i)));
  report('inject-style', {
    once: [kind(first), first === second, document.querySelectorAll('#probe-style').length, color('probe')],
    taken: inject('#probe { color: rgb(7, 7, 7); }', 'taken') === document.getElementById('taken') && color('probe'),
    unnamedAdded: unnamed(),
    other: color('other'),
    removedElement: first instanceof CSSStyleSheet ? document.getElementById('probe-style') : 'n/a',
    imports,
  });
});
"""

# Css with an @import must keep its style element (a constructable sheet
# drops imports); comments and strings never count.
IMPORT_CASES = [
    ("@import url(/none.css); #probe { margin: 0; }", True),
    ('@IMPORT "/none.css";', True),
    ('@\\69mport "/none.css";', True),
    ("/* @import url(/none.css); */ #probe { margin: 0; }", False),
    ('#probe::after { content: "@import"; }', False),
]


@pytest.mark.parametrize("blocked", [False, True], ids=["plain page", "style elements blocked"])
def test_inject_style(launch_product, server, blocked):
    headers = {"Content-Security-Policy": "style-src 'self'"} if blocked else None
    script = f"const IMPORTS = {js_literal([css for css, _ in IMPORT_CASES])};\n" + INJECT_STYLE_SCRIPT
    launch_on(launch_product, server, '<p id="probe">x</p><p id="other">y</p><div id="taken"></div>', script,
              headers=headers)
    result = checked(server.wait_result("inject-style"))

    # One sheet per id; an existing element of that id is returned as it is.
    assert result["once"] == ["sheet" if blocked else "element", True, 0 if blocked else 1, "rgb(1, 2, 3)"]
    assert result["taken"] == "rgb(1, 2, 3)"
    assert result["unnamedAdded"] == 2
    assert result["other"] == "rgb(4, 5, 6)"
    if blocked:
        assert result["removedElement"] is None
        assert result["imports"] == ["blocked element" if has_import else "sheet" for _, has_import in IMPORT_CASES]
    else:
        assert result["imports"] == ["element"] * len(IMPORT_CASES)


# The program's own sheets where the page forbids style elements: the site
# styles (here the drag strip of a window without decorations), the find
# panel and the full-screen element each go in as a constructable sheet, and
# none leaves a style element behind.
OWN_SHEETS_SCRIPT = """
const player = document.getElementById('player');
const position = (element) => getComputedStyle(element).position;
const sheets = () => ({elements: [...document.querySelectorAll('style')].map((style) => style.id),
                       adopted: document.adoptedStyleSheets.length});
addEventListener('load', () => {
  report('strip', [position(document.getElementById('lumo-top-dom')), sheets()]);
  addEventListener('keydown', (event) => event.key === 'f' && setTimeout(() =>
    report('find', [getComputedStyle(document.getElementById('lumo-find-panel')).display, sheets()])));
  addEventListener('click', () => player.requestFullscreen().catch(failReport('full-screen')));
  document.addEventListener('fullscreenchange', () => {
    if (document.fullscreenElement !== player) return;
    report('full-screen', [position(player), player.getBoundingClientRect().width === innerWidth, sheets()]);
    document.exitFullscreen();
  });
});
"""


def test_own_sheets_where_the_page_forbids_style_elements(launch_product, server, main_window):
    main_window.update(enable_find=True, hide_window_decorations=True)
    product = launch_on(launch_product, server, '<div id="player" style="width: 320px; height: 180px"></div>',
                        OWN_SHEETS_SCRIPT, headers={"Content-Security-Policy": "style-src 'self'"})
    window = product.wait_visible(MAIN)[0]
    # The site's two sheets; then the panel's; then the full-screen one.
    assert checked(server.wait_result("strip")) == ["fixed", {"elements": [], "adopted": 2}]
    X.key(window, "ctrl+f")
    assert checked(server.wait_result("find")) == ["flex", {"elements": [], "adopted": 3}]
    X.click(window, 500, 300)
    assert checked(server.wait_result("full-screen")) == ["fixed", True, {"elements": [], "adopted": 4}]


# Toast -----------------------------------------------------------------------

TOAST_SCRIPT = """
report('before-ready', typeof window.lumoToast);
function shown(text) {
  return [...document.body.children].find((element) => element.textContent === text);
}
addEventListener('load', () => {
  const started = performance.now();
  window.lumoToast('<b>Saved</b> file');
  const toast = shown('Saved file');
  const style = getComputedStyle(toast);
  new MutationObserver(() => {
    if (!toast.isConnected) report('toast-removed', performance.now() - started);
  }).observe(document.body, {childList: true});
  report('toast', {
    bold: toast.querySelector('b') !== null,
    style: [style.position, style.bottom, style.right, style.height, style.zIndex, style.color, style.cursor],
  });
  window.lumoToast('Click to minimize', 'plugin:window|minimize');
  const clickable = shown('Click to minimize');
  report('clickable', getComputedStyle(clickable).cursor);
});
"""


def test_toast_shows_its_markup_and_runs_its_action(launch_product, server):
    product = launch_on(launch_product, server, "", TOAST_SCRIPT)
    assert server.wait_result("before-ready") == "undefined"
    assert server.wait_result("toast") == {
        "bold": True, "style": ["fixed", "24px", "28px", "32px", "999999", "rgb(255, 255, 255)", "auto"]}
    assert server.wait_result("clickable") == "pointer"
    # Gone 3 s after it appeared, once its 0.5 s fade has run.
    assert 3400 <= server.wait_result("toast-removed") < 5000

    # A real click on the notice runs its command: here, minimizing the window.
    window = product.wait_visible(MAIN)[0]
    _, _, width, height = X.geometry(window)
    X.click(window, width - 28 - 20, height - 24 - 16)
    product.wait_hidden(MAIN)


# Theme watch -----------------------------------------------------------------

THEME_SCRIPT = """
addEventListener('load', async () => {
  const native = window.__LUMO_NATIVE__;
  const w = native.window.getCurrentWindow();
  // Whether the native side serves the command at all, and a known start.
  const served = await native.core.invoke('update_theme_mode', {mode: 'light'}).then(() => true, String);
  if (served !== true) return report('theme', {served});
  const start = await w.theme();
  document.documentElement.classList.add('light');
  document.body.setAttribute('data-theme', 'dark');
  const deadline = performance.now() + HANG_MS;
  let now = start;
  while (now !== 'dark' && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    now = await w.theme();
  }
  report('theme', {served, start, now});
});
""".replace("HANG_MS", str(int(HANG * 1000)))


def test_theme_watch_reports_the_pages_theme(launch_product, server):
    launch_on(launch_product, server, "", THEME_SCRIPT)
    result = checked(server.wait_result("theme"))
    if result["served"] is not True:
        pytest.skip(f"update_theme_mode is not served by this build: {result['served']}")
    # Both markers present: dark wins, and the window follows.
    assert result == {"served": True, "start": "light", "now": "dark"}


# Find in page ----------------------------------------------------------------

FIND_BODY = """
<p>apple pie, Apple tart</p><p>apple</p>
<input value="apple"><textarea>apple</textarea><div hidden>apple</div><div aria-hidden="true">apple</div>
<div contenteditable="true">apple</div><script>/* apple */</script>
"""

FIND_KEYS_SCRIPT = """
let presses = 0;
// The page's own find: it takes Ctrl+F while the flag is set, listening
// where PAGE_FIND_TARGET says.
PAGE_FIND_TARGET.addEventListener('keydown', (event) => {
  if (window.pageFind && event.ctrlKey && event.key === 'f') event.preventDefault();
});
// After the find script's own listener: what each key press left.
addEventListener('keydown', (event) => ['Control', 'Shift', 'Alt', 'Meta'].includes(event.key) || setTimeout(() => report('key-' + (++presses),
  {...snapshot(), event: [event.key, event.ctrlKey, event.defaultPrevented]})));
function snapshot() {
  const panel = document.getElementById('lumo-find-panel');
  const counter = panel && panel.querySelector('[data-lumo-find-counter]');
  return {...window.lumoFind.getState(), visible: !!panel && getComputedStyle(panel).display !== 'none',
          counter: counter && counter.textContent, focused: document.activeElement.type || null};
}
setInterval(() => report('find-state', snapshot()), 100);
window.pageFind = true;
"""


# The window's listeners run after the document's; the page's own window
# listener is registered after the find script's.
@pytest.mark.parametrize("target", ["document", "window"])
def test_page_that_takes_ctrl_f_keeps_it(launch_product, server, main_window, target):
    main_window["enable_find"] = True
    product = launch_on(launch_product, server, FIND_BODY, f"const PAGE_FIND_TARGET = {target};\n" + FIND_KEYS_SCRIPT)
    window = product.wait_visible(MAIN)[0]
    server.wait_result("find-state")
    for number, key in enumerate(["ctrl+f", "ctrl+shift+f"], 1):
        X.key(window, key)
        state = server.wait_result(f"key-{number}")
        assert (state["isOpen"], state["visible"]) == (False, False), key


def test_find_matches_and_keys(launch_product, server, main_window):
    main_window["enable_find"] = True
    script = "const PAGE_FIND_TARGET = window;\n" + FIND_KEYS_SCRIPT.replace("window.pageFind = true;",
                                                                         "window.pageFind = false;")
    product = launch_on(launch_product, server, FIND_BODY, script)
    window = product.wait_visible(MAIN)[0]
    server.wait_result("find-state")

    def press(number, key):
        X.key(window, key)
        return server.wait_result(f"key-{number}")

    opened = press(1, "ctrl+f")
    assert opened["isOpen"] is True, opened
    wait_result_where(server, "find-state", lambda s: s["visible"] and s["focused"] == "search", "the focused field")
    type_text(window, "apple")
    # Only the three visible, non-editable occurrences, whatever their case.
    state = wait_result_where(server, "find-state", lambda s: s["query"] == "apple" and s["counter"] == "1/3",
                              "the search of 'apple'")
    assert state["matchCount"] == 3 and state["activeIndex"] == 0

    keys = [("Return", "2/3"), ("shift+Return", "1/3"), ("ctrl+g", "2/3"), ("ctrl+shift+g", "1/3"),
            ("shift+Return", "3/3")]
    number = 7  # five typed letters after the first press
    for key, counter in keys:
        wait_result_where(server, "find-state", lambda s: True, "a state report")
        X.key(window, key)
        number_key = f"key-{number}"
        if key in ("Return", "shift+Return"):
            # The field keeps Enter to itself: the page sees no keydown.
            wait_result_where(server, "find-state", lambda s, c=counter: s["counter"] == c, f"{key} -> {counter}")
        else:
            assert server.wait_result(number_key)["counter"] == counter, key
            number += 1

    X.key(window, "Escape")
    closed = wait_result_where(server, "find-state", lambda s: not s["isOpen"], "the panel closed")
    assert closed["matchCount"] == 0 and closed["query"] == "apple" and not closed["visible"]


FIND_CASES_SCRIPT = """
addEventListener('load', () => {
  const box = document.getElementById('cases');
  const results = CASES.map(([html, query]) => {
    box.innerHTML = html;
    const state = window.lumoFind.search(query);
    const highlighted = [...(CSS.highlights.get('lumo-find-match') || [])].map((range) => range.toString());
    return [highlighted, state.matchCount, state.truncated];
  });
  box.innerHTML = 'ab '.repeat(1500);
  window.lumoFind.open();
  window.lumoFind.search('ab');
  const counter = document.querySelector('#lumo-find-panel [data-lumo-find-counter]').textContent;
  // Closing keeps the query; reopening searches it again from the first match.
  window.lumoFind.next();
  window.lumoFind.close();
  const reopened = window.lumoFind.open();
  report('find-cases', {results, counter, reopened: [reopened.query, reopened.activeIndex, reopened.matchCount]});
});
"""

# [page text, query, the highlighted texts, truncated]
FIND_CASES = [
    ("aaaa", "aa", ["aa", "aa"], False),
    ("ÉCOLE école", "é", ["É", "é"], False),
    ("half <b>bo</b>ld", "bold", [], False),
    ("<input value='needle'><span hidden>needle</span><span aria-hidden='true'>needle</span>", "needle", [], False),
    ("needle", "", [], False),
    ("x" * 5, "y", [], False),
    # Lower-casing makes each İ two characters long: the highlight must
    # still cover the very characters that matched.
    ("İİİ zeta", "zeta", ["zeta"], False),
    ("İİ Zeta İ", "i\u0307", ["İ", "İ", "İ"], False),
    ("aİb İB", "i\u0307b", ["İb", "İB"], False),
]


def test_find_matching_rules(launch_product, server, main_window):
    main_window["enable_find"] = True
    script = (f"const CASES = {js_literal([[html, q] for html, q, _, _ in FIND_CASES])};\n" + FIND_CASES_SCRIPT)
    launch_on(launch_product, server, '<div id="cases"></div>', script)
    result = checked(server.wait_result("find-cases"))
    assert result["results"] == [[texts, len(texts), truncated] for _, _, texts, truncated in FIND_CASES]
    assert result["counter"] == "1/1000+"
    assert result["reopened"] == ["ab", 0, 1000]


# Full-screen emulation -------------------------------------------------------

FULLSCREEN_BODY = """
<div id="layout"><div id="player" style="width: 320px; height: 180px"><video></video><button>controls</button></div>
<p id="after">after</p></div>
"""

FULLSCREEN_SCRIPT = """
const player = document.getElementById('player');
const w = window.__LUMO_NATIVE__.window.getCurrentWindow();
const events = [];
document.addEventListener('fullscreenchange', () => events.push('document'));
player.addEventListener('fullscreenchange', () => events.push('player'));
let escapes = 0;
addEventListener('keydown', (event) => { if (event.key === 'Escape') escapes++; });
async function state(extra) {
  return {element: document.fullscreenElement && document.fullscreenElement.id, events: events.splice(0),
          parent: player.parentElement.id || player.parentElement.tagName, classed: player.className,
          width: player.style.width, native: await w.isFullscreen(), escapes, ...extra};
}
async function waitFor(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 20));
}
// Each request is made with a real click of the test, asked for as input-N.
let inputs = 0;
function click() {
  return new Promise((resolve) => {
    addEventListener('click', (event) => resolve(), {once: true, capture: true});
    report('input-' + (inputs += 1), 'click');
  });
}
window.enterAgain = async (key, removeSibling) => {
  await click();
  await player.requestFullscreen();
  if (removeSibling) document.getElementById('after').remove();
  report(key, await state());
  await waitFor(() => !document.fullscreenElement);
  await waitFor(() => events.length >= 2);
  report(key + '-left', await state({last: player.parentElement.lastElementChild === player}));
};
addEventListener('load', async () => {
  // The emulation takes over once the head exists, shortly after start.
  await waitFor(() => Object.getOwnPropertyDescriptor(document, 'fullscreenEnabled'));
  if (document.fullscreenEnabled !== true) return report('escape', {error: 'not enabled'});
  await enterAgain('escape', false).catch(failReport('escape'));
  await enterAgain('manager', true).catch(failReport('manager'));
});
"""


def test_fullscreen_emulation(launch_product, server):
    product = launch_on(launch_product, server, FULLSCREEN_BODY, FULLSCREEN_SCRIPT)
    window = product.wait_visible(MAIN)[0]
    entered = checked(with_inputs(server, window, "escape"))
    # The container with its controls is stretched and moved to the body.
    assert entered == {"element": "player", "events": ["player", "document"], "parent": "BODY",
                       "classed": "lumo-fullscreen-element", "width": "320px", "native": True, "escapes": 0}

    X.key(window, "Escape")
    left = checked(server.wait_result("escape-left"))
    assert left == {"element": None, "events": ["player", "document"], "parent": "layout",
                    "classed": "", "width": "320px", "native": False, "escapes": 1, "last": False}

    # Leaving through the window manager restores the element too; its old
    # next sibling is gone, so it ends its old parent.
    assert checked(with_inputs(server, window, "manager", given=1))["native"] is True
    leave_fullscreen_by_window_manager(window)
    left = checked(server.wait_result("manager-left"))
    assert (left["element"], left["parent"], left["last"], left["native"]) == (None, "layout", True, False)


# Element full screen against tests/e2e/pages/fullscreen.html, whose cases
# log every full-screen event and resize with what the page saw then.

def fullscreen_case(launch_product, server, main_window, case):
    """The findings of `case`; every input the page asks for on the way is
    given with real events."""
    main_window["url"] = server.url(f"/fullscreen.html?case={case}")
    window = launch_product().wait_visible()[0]
    return checked(with_inputs(server, window, case))


def with_inputs(server, window, key, given=0):
    """What the page posts under `key`; until then each input-N it posts
    ("click", or a key to press) after the first `given` is given to
    `window`, in order."""

    def step():
        nonlocal given
        if key in server.results:
            return (server.results[key],)
        asked = server.results.get(f"input-{given + 1}")
        if asked is not None:
            given += 1
            if asked == "click":
                X.click(window, 300, 300)
            else:
                X.key(window, asked)
        return None
    return wait_until(step, HANG, f"the page's result {key!r}", details=lambda: f"inputs given: {given}")[0]


def events(log, *types):
    return [(e["where"], e["type"], e["target"]) for e in log if e["type"] in types]


def both_names(target, kind):
    """One event of each name, at `target`, seen by the document and then
    the window as it bubbles up."""
    return [(where, name, target) for name in (f"{kind}", f"webkit{kind}") for where in ("document", "window")]


def test_fullscreen_change_events_and_the_viewport(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "cycle")
    # Installed before the page's first script runs.
    assert result["early"] == {"own": True, "enabled": True, "request": "function"}
    entered, left = result["entered"], result["left"]
    screen, normal = result["screen"], result["normal"]
    assert (entered["native"], left["native"], result["parent"]) == (True, False, "layout")

    for log, element, viewport, old in ((entered["log"], "player", screen, normal),
                                        (left["log"], None, normal, screen)):
        changes = [e for e in log if e["type"] != "resize"]
        # One event per change and name, at the element, bubbling and composed.
        assert events(changes, "fullscreenchange", "webkitfullscreenchange") == both_names("player", "fullscreenchange")
        assert all(e["bubbles"] and e["composed"] for e in changes), changes
        # Sent once the viewport has its new size; the element was (or was no
        # longer) full screen at every resize away from the old size before.
        assert {(e["element"], tuple(e["viewport"])) for e in changes} == {(element, tuple(viewport))}, log
        resizes = [e for e in log[:log.index(changes[0])] if e["type"] == "resize" and e["viewport"] != old]
        assert resizes and {e["element"] for e in resizes} == {element}, log


# Rendering updates the page may see between the resize that brings the
# viewport to its new size and the change (or the settled exitFullscreen()):
# the window's answer can trail the resize on a busy machine, but a change
# that waits for the emulation's deadline for a window manager that never
# resizes comes many more updates later.
PROMPT_FRAMES = 30


def test_fullscreen_change_comes_with_the_resize_however_it_is_left(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "ways")
    screen, normal = result["screen"], result["normal"]
    timings = result["timings"]
    # Entering, exitFullscreen(), entering again, Escape, entering again, F11.
    assert [(t["element"], t["viewport"]) for t in timings] == [("player", screen), (None, normal)] * 3, timings
    for timing in timings:
        assert timing["frames"] is not None and timing["frames"] <= PROMPT_FRAMES, timings
        # Dispatched in a rendering update, before its animation frame
        # callbacks, as the engine's own change is: a frame callback the
        # listener asks for runs before its zero-delay timer. Under load the
        # engine may run an update in the same millisecond as the last one
        # and serve no frame callbacks in it at all; a change in that update
        # is as prompt as the engine's own events there.
        assert timing["inUpdate"] and not timing["afterFrameCallbacks"], timings
        assert timing["first"] == "frame" or not timing["framesServed"], timings
    # exitFullscreen() settles once its change has gone out.
    [left] = result["exits"]
    assert left["changed"] and left["frames"] <= PROMPT_FRAMES, left


def test_fullscreen_refuses_detached_elements_and_dialogs(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "refused")
    assert [r.split(":")[0] for r in result["results"]] == ["TypeError", "TypeError"], result["results"]
    assert events(result["log"], "fullscreenchange", "fullscreenerror", "webkitfullscreenerror") == \
        both_names("#document", "fullscreenerror") + both_names("dialog", "fullscreenerror")
    assert (result["native"], result["detachedConnected"], result["element"]) == (False, False, None)
    # Dispatched in a rendering update, before its animation frame callbacks,
    # so that a zero-delay timer of the page runs after it.
    assert result["refusals"] == [{"target": "#document", "first": "frame"},
                                  {"target": "dialog", "first": "frame"}]


# What requestFullscreen(options) gives for each case of the page: the
# rejection, what of the options it read, and how many "fullscreenerror"
# events followed. Options the engine takes end in the refusal of an element
# outside the document; the others reject at once and the page hears nothing.
REFUSED = ("TypeError", [], 1)
FULLSCREEN_OPTIONS = {
    "getter": ("TypeError", ["getter"], 0),
    "unknown": ("TypeError", [], 0),
    "symbol": ("TypeError", [], 0),
    "throwing": ("RangeError", [], 0),
    "number": ("TypeError", [], 0),
    "string": ("TypeError", [], 0),
    "hide": REFUSED,
    "show": REFUSED,
    "auto": REFUSED,
    "absent": REFUSED,
    "undefined": REFUSED,
    "null": REFUSED,
    "function": REFUSED,
    "converted": ("TypeError", ["toString"], 1),
}


def test_fullscreen_request_reads_its_options(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "options")
    assert {key: (r["outcome"], r["read"], r["refused"]) for key, r in result["results"].items()} == FULLSCREEN_OPTIONS
    assert (result["entered"], result["read"], result["length"]) == ("player", ["entering"], 0)


def test_removing_the_fullscreen_element_leaves_full_screen(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "removed")
    # The element is gone, so the document gets the events.
    assert events(result["log"], "fullscreenchange", "webkitfullscreenchange") == \
        both_names("#document", "fullscreenchange")
    assert (result["native"], result["element"], result["connected"]) == (False, None, False)
    assert result["overflow"] != "hidden"


def test_refused_fullscreen_gives_the_page_its_element_back(launch_product, server, foreign_server, main_window):
    # The configured site sends the window to an origin whose window commands
    # are refused.
    server.route("/elsewhere", b"", status=302,
                 headers={"Location": foreign_server.url("/fullscreen.html?case=denied")})
    main_window["url"] = server.url("/elsewhere")
    window = launch_product().wait_visible()[0]
    result = checked(with_inputs(foreign_server, window, "denied"))
    assert result["result"].startswith("TypeError: "), result["result"]
    assert events(result["log"], "fullscreenchange", "webkitfullscreenchange", "fullscreenerror",
                  "webkitfullscreenerror") == both_names("player", "fullscreenerror")
    assert result["refusals"] == [{"target": "player", "first": "frame"}]
    assert {k: result[k] for k in ("element", "parent", "className", "width", "active")} == \
        {"element": None, "parent": "layout", "className": "", "width": "320px", "active": False}


def test_fullscreen_element_with_display_contents_gets_a_box(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "contents")
    assert result["shown"] == ["block", True]
    assert result["after"] == "contents" and result["inline"] in (None, "")


def test_fullscreen_request_consumes_the_user_activation(launch_product, server, main_window):
    main_window["url"] = server.url("/fullscreen.html?case=click")
    product = launch_product()
    window = product.wait_visible()[0]
    server.wait_result("ready")
    X.click(window, 300, 300)
    result = checked(server.wait_result("click"))
    assert (result["before"], result["after"], result["element"]) == (True, False, "player")
    # Only the emulation's own events reach the page.
    assert events(result["log"], "fullscreenchange", "fullscreenerror", "webkitfullscreenchange",
                  "webkitfullscreenerror") == both_names("player", "fullscreenchange")


# Requests and exits the page may not make, and the elements that may go
# full screen: (outcome, the element then full screen, the targets of
# "fullscreenerror"). Each request but the first two comes with a click.
FULLSCREEN_REFUSALS = {
    "no activation": ("TypeError", None, ["player"]),
    "no activation, prefixed": ("TypeError", None, ["player"]),
    "svg rect": ("TypeError", None, ["rect"]),
    "no namespace": ("TypeError", None, ["plain"]),
    "no namespace, prefixed": ("TypeError", None, ["plain"]),
    "nothing to exit": ("TypeError", None, []),
    "nothing to exit, prefixed": ("TypeError", None, []),
    "svg root": ("resolved", "svg", []),
    "math": ("resolved", "math", []),
    "html": ("resolved", "player", []),
}


def test_fullscreen_refusals_and_the_elements_that_may_go_full_screen(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "refusals")
    assert {key: (r["outcome"], r["element"], r["errors"]) for key, r in result["results"].items()} == \
        FULLSCREEN_REFUSALS
    assert result["pageErrors"] == []


def test_fullscreen_element_changes_with_the_change_event(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "timing")
    # Right after the calls the state is still the old one; the second exit
    # starts no change of its own and settles with the first.
    assert result["seen"] == {"request": [None, None], "entered": "resolved", "resolved": "player",
                              "exit": "player", "second": "player", "exits": ["resolved", "resolved"],
                              "left": None}
    # One change each way, and at its event the document already reads the
    # new state.
    changes = [e for e in result["log"] if e["type"] == "fullscreenchange"]
    assert [(e["where"], e["target"], e["element"]) for e in changes] == \
        [("document", "player", "player"), ("window", "player", "player"),
         ("document", "player", None), ("window", "player", None)], changes
    assert result["native"] is False


REMOVED = {"sync": None, "events": both_names("#document", "fullscreenchange"), "element": None, "active": False}
# Taken out while the request is under way: the request fails ("sync" is
# then its rejection).
REFUSED_REMOVED = {"sync": "TypeError", "events": both_names("#document", "fullscreenerror"), "element": None,
                   "active": False}


def test_fullscreen_element_taken_out_of_the_document(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "removal")
    found = {way: {"sync": r["sync"], "element": r["element"], "active": r["active"],
                   "events": events(r["log"], "fullscreenchange", "webkitfullscreenchange", "fullscreenerror",
                                    "webkitfullscreenerror")}
             for way, r in result["results"].items()}
    # Each case also waited for the window to leave full screen.
    assert found == {
        "element": REMOVED, "parent": REMOVED, "grandparent": REMOVED, "into a frame": REMOVED,
        "into an inactive document": REMOVED,
        "element before its change": REFUSED_REMOVED, "into a frame before its change": REFUSED_REMOVED,
    }
    assert result["pageErrors"] == []


# The frame's own transform, scale(0.5), as the page reads it back.
SCALED = "matrix(0.5, 0, 0, 0.5, 0, 0)"


def test_fullscreen_in_a_frame(launch_product, server, main_window):
    result = fullscreen_case(launch_product, server, main_window, "frame")
    assert (result["entered"], result["native"], result["left"]) == ("resolved", True, "resolved")
    # The outer document first, then the frame's; the frame shows neither
    # its border nor its transform while it is full screen.
    shown, page = {"border": "none", "transform": "none"}, {"border": "solid", "transform": SCALED}
    assert result["seen"] == [
        {"where": "outer", "target": "frame", "outer": "frame", "inner": "BODY", **shown},
        {"where": "inner", "target": "BODY", "outer": "frame", "inner": "BODY", **shown},
        {"where": "outer", "target": "frame", "outer": None, "inner": None, **page},
        {"where": "inner", "target": "BODY", "outer": None, "inner": None, **page},
        # The outer document showing the frame element itself: its change
        # alone.
        {"where": "outer", "target": "frame", "outer": "frame", "inner": None, **shown},
        {"where": "outer", "target": "frame", "outer": None, "inner": None, **page},
    ]
    assert (result["shown"], result["element"]) == ("resolved", {"element": "frame", **shown, "width": True})
    assert result["pageErrors"] == []


# The program's own ways into full screen act on the window, not through
# the page's request, and need no gesture the page could see.
OWN_WAYS_SCRIPT = """
const errors = [];
document.addEventListener('fullscreenerror', (event) => errors.push(event.target.nodeName));
addEventListener('load', async () => {
  const w = window.__LUMO_NATIVE__.window.getCurrentWindow();
  report('ready', true);
  while (!(await w.isFullscreen())) await new Promise((resolve) => setTimeout(resolve, 20));
  report('fullscreen', {element: document.fullscreenElement, errors});
});
"""


@pytest.mark.parametrize("way", ["F11", "drag strip", "start-up"])
def test_the_programs_own_ways_into_full_screen(launch_product, server, main_window, way):
    main_window["hide_window_decorations"] = way == "drag strip"
    main_window["fullscreen"] = way == "start-up"
    product = launch_on(launch_product, server, "", OWN_WAYS_SCRIPT)
    window = product.wait_visible(MAIN)[0]
    server.wait_result("ready")
    if way == "F11":
        X.key(window, "F11")
    elif way == "drag strip":
        X.click(window, 300, 10, clicks=2)
    assert server.wait_result("fullscreen") == {"element": None, "errors": []}
