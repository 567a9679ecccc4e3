"""The page bridge: invoke round trips, admission and argument errors."""
import json
import re
from urllib.parse import urlencode

import pytest

from conftest import SOURCE_DIR, probe_config
from harness import PageError, capability


def acl_error(command):
    return f"Command {command} not allowed by ACL"


def test_invoke_round_trip_returns_the_handlers_reply(probe):
    value = {"text": "grüße ✓", "n": 42, "x": 1.5, "list": [1, None, True], "nested": {"a": {"b": []}}}
    assert probe.invoke("echo", {"value": value}) == value
    call = probe.wait_event("command", command="echo")
    assert call["label"] == "lumo" and call["value"] == value

    with pytest.raises(PageError) as rejected:
        probe.invoke("fail", {"message": "no luck"})
    assert rejected.value.message == "no luck"


def test_concurrent_invokes_each_get_their_own_reply(probe):
    replies = probe.js("""
        const calls = [];
        for (let i = 0; i < 40; i++)
            calls.push(window.__SHELL_INTERNALS__.invoke("echo", {value: i}));
        return await Promise.all(calls);
    """)
    assert replies == list(range(40))


def test_page_sees_its_window_label(probe):
    assert probe.js("return window.__SHELL_INTERNALS__.metadata.currentWindow.label") == "lumo"


@pytest.mark.parametrize("command, args, expected", [
    ("plugin:path|join", {"paths": ["a", "b", "c.txt"]}, "a/b/c.txt"),
    ("plugin:path|basename", {"path": "/tmp/x/report.pdf"}, "report.pdf"),
    ("plugin:window|is_fullscreen", {}, False),
])
def test_plugin_commands_reach_their_plugin(probe, command, args, expected):
    assert probe.invoke(command, args) == expected
    assert not probe.events_of("command")  # not the application's handler


@pytest.mark.parametrize("label, admitted", [
    ("lumo-2", True),
    ("lumo-popup-7", True),
    ("other", False),
    ("lumo2", False),
    ("xlumo", False),
])
def test_admission_by_window_label(probe, server, label, admitted):
    url = server.url("/blank.html")
    assert probe.invoke("open_window", {"label": label, "url": url}) == {"label": label}
    probe.wait_loaded(label, url)
    if admitted:
        assert probe.invoke("echo", {"value": label}, label=label) == label
    else:
        with pytest.raises(PageError) as refused:
            probe.invoke("echo", {"value": label}, label=label)
        assert refused.value.message == acl_error("echo")
        assert not [c for c in probe.events_of("command") if c["label"] == label]


@pytest.fixture(params=["other port", "localhost"])
def foreign_url(request, server, foreign_server):
    """A page of another origin than the admitted one (`server`)."""
    if request.param == "other port":
        return foreign_server.url("/blank.html")
    return f"http://localhost:{server.port}/blank.html"


def test_foreign_origin_is_refused(probe, foreign_url):
    probe.window("lumo", ["navigate", foreign_url])
    probe.wait_loaded("lumo", foreign_url)
    with pytest.raises(PageError) as refused:
        probe.invoke("echo", {"value": "foreign"})
    assert refused.value.message == acl_error("echo")
    assert not [c for c in probe.events_of("command") if c.get("value") == "foreign"]


def test_foreign_page_cannot_claim_the_admitted_address(probe, server, foreign_server):
    foreign = foreign_server.url("/blank.html")
    probe.window("lumo", ["navigate", foreign])
    probe.wait_loaded("lumo", foreign)
    # Globals the page can replace must not let it name another address.
    admitted = json.dumps(server.url("/blank.html"))
    with pytest.raises(PageError) as refused:
        probe.js(f"window.String = function () {{ return {admitted}; }};\n"
                 "return await window.__SHELL_INTERNALS__.invoke('echo', {value: 'forged'});")
    assert refused.value.message == acl_error("echo")
    assert not [c for c in probe.events_of("command") if c.get("value") == "forged"]


@pytest.mark.parametrize("command, args", [
    ("unadmitted", {}),  # known to the probe's handler, admitted by no capability
    ("plugin:opener|open_url", {"url": "https://example.com/"}),
    ("plugin:event|listen", {"event": "x", "target": {"kind": "Any"}, "handler": 1}),
    ("plugin:window-state|save_window_state", {"flags": 1}),
])
def test_command_not_admitted_is_refused_before_any_handler(probe, command, args):
    with pytest.raises(PageError) as refused:
        probe.invoke(command, args)
    assert refused.value.message == acl_error(command)
    assert not probe.events_of("command")


@pytest.mark.parametrize("local_capability, admitted", [(True, True), (False, False)])
def test_local_content_needs_a_capability_for_local_content(launch, server, local_capability, admitted):
    config = probe_config(server)
    config["assets"] = {"/index.html": {"text": "<!doctype html><title>local</title><p>local page</p>",
                                         "mime": "text/html"}}
    config["windows"] = [{"label": "lumo", "app_path": "index.html", "title": "local"}]
    config["capabilities"] = [capability("local-echo", ["allow-echo"], local=local_capability,
                                         remote=[] if local_capability else [server.origin + "/*"])]
    config["runtime_capabilities"] = []
    probe = launch(config)
    probe.wait_loaded("lumo", "appasset://localhost/index.html")
    if admitted:
        assert probe.invoke("echo", {"value": "local"}) == "local"
    else:
        with pytest.raises(PageError, match=acl_error("echo")):
            probe.invoke("echo", {"value": "local"})


def bridge_channel():
    """The engine message handler that the shell's bridge posts to. The engine
    offers it to every frame, so an attacker can name it too."""
    source = (SOURCE_DIR / "src" / "shell" / "page_bridge.cpp").read_text()
    match = re.search(r'channel_name\s*=\s*"([^"]+)"', source)
    assert match, "the bridge's channel name was not found in page_bridge.cpp"
    return match.group(1)


def test_cross_origin_frame_of_an_admitted_page_is_refused(probe, server, foreign_server):
    channel = bridge_channel()
    host = server.url("/iframe_host.html")
    # What the top frame's bridge posts, claiming the admitted top page's
    # address, without the secret only that frame's bridge holds.
    message = {"c": "echo", "a": json.dumps({"value": "attack"}), "t": "json", "u": host, "k": ""}
    frame = foreign_server.url("/iframe_attack.html?" + urlencode(
        {"handler": channel, "message": json.dumps(message)}))
    probe.window("lumo", ["navigate", host + "?" + urlencode({"frame": frame})])

    results = foreign_server.wait_result("attack")
    # The raw channel answers in the bridge's own form: "R" and the JSON
    # reply, or "E" and the error.
    assert results.pop("handler " + channel) == {"state": "resolved", "value": "E" + acl_error("echo")}
    assert not [name for name, r in results.items() if r["state"] == "resolved"], results
    # Anything the frame sent has reached the native side before this call.
    assert probe.invoke("echo", {"value": "after"}) == "after"
    assert not [c for c in probe.events_of("command") if c.get("value") == "attack"]


@pytest.mark.parametrize("command, args, expected", [
    ("echo", {}, ["missing", "echo", "`value`"]),
    ("typed", {"text": 5, "flag": True, "ratio": 1}, ["invalid", "typed", "`text`", "string"]),
    ("typed", {"text": "t", "flag": "yes", "ratio": 1}, ["invalid", "typed", "`flag`"]),
    ("typed", {"text": "t", "flag": True, "ratio": 1, "count": 1.5}, ["invalid", "typed", "`count`"]),
    ("missing_command", {}, ["missing_command", "not found"]),
])
def test_argument_errors_name_the_key_and_command(probe, command, args, expected):
    with pytest.raises(PageError) as rejected:
        probe.invoke(command, args)
    for part in expected:
        assert part in rejected.value.message


def test_typed_arguments_are_read(probe):
    args = {"text": "t", "flag": False, "ratio": 2.5, "count": -3}
    assert probe.invoke("typed", args) == args


def test_raw_bytes_body_is_not_an_argument_object(probe):
    with pytest.raises(PageError) as rejected:
        probe.js('return await window.__SHELL_INTERNALS__.invoke("echo", new Uint8Array([1, 2, 3]))')
    assert "bytes" in rejected.value.message and "`value`" in rejected.value.message
    assert probe.wait_event("command", command="echo")["bytes"] is True
