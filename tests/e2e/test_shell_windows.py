"""Windows: operations from any thread, new-window requests and the
window-state store."""
from urllib.parse import urlencode

import pytest

from harness import HANG, X, wait_until


@pytest.mark.parametrize("thread", ["worker", "gui"])
def test_window_operations_from_a_worker_and_the_gui_thread(probe, server, thread):
    reply = probe.invoke("window_ops_from_worker", {"thread": thread})
    assert reply["on_gui_thread"] is (thread == "gui")
    results = reply["results"]
    assert results[:6] + results[10:] == [
        True, False,          # hide, is_visible
        True, True,           # show, is_visible
        True, "set from a worker",  # set_title, title
        server.url("/blank.html"),  # url
    ]
    # set_fullscreen(true), is_fullscreen, set_fullscreen(false), is_fullscreen:
    # off the GUI thread the change waits for the window manager; on it,
    # nothing waits, and the state follows the window manager's answer.
    if thread == "worker":
        assert results[6:10] == [True, True, True, False]
    else:
        assert results[6] is True and results[8] is True
        for fullscreen in (True, False):
            probe.invoke("window_ops_from_worker", {"thread": "gui", "ops": [["set_fullscreen", fullscreen]]})
            wait_until(lambda: probe.window("lumo", ["is_fullscreen"]) == [fullscreen], HANG,
                       f"the full-screen state {fullscreen} after a request on the GUI thread")


def test_window_built_from_a_worker_thread_loads_its_page(probe, server):
    url = server.url("/blank.html?second")
    assert probe.invoke("open_window", {"label": "lumo-2", "url": url}) == {"label": "lumo-2"}
    probe.wait_loaded("lumo-2", url)
    assert probe.window("lumo-2", ["url"], ["is_visible"]) == [url, True]


def test_exit_ends_the_run_with_its_status(probe):
    probe.exit(3)
    assert probe.wait_exit() == 3
    assert [(e["kind"], e.get("code")) for e in probe.events_of("run_event")] == [
        ("ready", None), ("exit_requested", 3), ("exit", 3)]


@pytest.mark.parametrize("mode", ["create", "deny"])
def test_new_window_request_is_created_or_denied(launch, server, config, mode):
    target = server.url("/blank.html?popup")
    opener = server.url("/popup_opener.html?" + urlencode({"url": target, "features": "width=420,height=300"}))
    config["new_window"] = mode
    config["windows"][0].update(url=opener, title="popup opener")
    probe = launch(config)
    probe.wait_loaded("lumo", opener)

    X.click(X.find_window(name="^popup opener$", pid=probe.pid), 200, 200)
    request = probe.wait_event("new_window")
    assert (request["url"], request["decision"]) == (target, mode)
    assert server.wait_result("opened") == {"returned_window": mode == "create"}

    if mode == "create":
        popup = request["new_label"]
        probe.wait_loaded(popup, target)
        # Related to its opener and a page of an admitted label. The engine
        # hands the page's size features only after the view exists, so the
        # request carries none and the popup keeps the builder's size.
        assert probe.js("return window.opener && window.opener.location.href", label=popup) == opener
        assert probe.window(popup, ["inner_size"]) == [{"width": 800, "height": 600}]
        assert probe.invoke("echo", {"value": "from the popup"}, label=popup) == "from the popup"
        # Each document learns its own window at once, though the popup runs
        # its opener's scripts.
        question = "return prompt('\\u0001shell:window-label')"
        assert [probe.js(question, label=label) for label in (popup, "lumo")] == [popup, "lumo"]
    else:
        assert [w["label"] for w in probe.events_of("window_built")] == ["lumo"]


@pytest.mark.parametrize("label, restored", [("lumo", True), ("skipped-1", False)])
def test_window_state_store_restores_the_size_on_the_next_run(launch, server, config, label, restored):
    config["plugins"]["window_state"] = {"flags": 23, "skip_prefix": "skipped-"}
    config["windows"] = [{"label": label, "url": server.url("/blank.html"), "title": f"state {label}",
                          "width": 800, "height": 600}]
    first = launch(config)
    first.wait_loaded(label)
    window = X.find_window(name=f"^state {label}$", pid=first.pid)
    X.resize(window, 640, 480)
    wait_until(lambda: first.window(label, ["inner_size"]) == [{"width": 640, "height": 480}], HANG,
               "the resize to reach the window", details=first.describe)
    X.request_close(window)
    # Closing the last window ends the run, and the store is written.
    assert first.wait_exit() == 0
    assert [e["kind"] for e in first.events_of("run_event")] == ["ready", "exit_requested", "exit"]

    second = launch(config)
    second.wait_loaded(label)
    expected = {"width": 640, "height": 480} if restored else {"width": 800, "height": 600}
    assert second.window(label, ["inner_size"]) == [expected]
