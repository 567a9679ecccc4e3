"""The shell and the desktop: engine downloads, a second launch,
notifications through the desktop notification service, and the declared
tray icon."""
import os
import signal
from pathlib import Path

import pytest

from harness import PageError

ICON = Path(__file__).resolve().parents[2] / "config" / "png" / "tavio_512.png"
CONTENT = bytes(range(256)) * 64 + b"end of file"


# A response of a type the engine cannot display, without a word about
# downloading, is saved as well: left to the engine it would be dropped.
@pytest.mark.parametrize("trigger", ["attachment response", "download attribute", "undisplayable response"])
def test_engine_download_lands_at_the_chosen_path(launch, server, config, tmp_path, trigger):
    headers = {"Content-Disposition": 'attachment; filename="report.bin"'} if trigger == "attachment response" else {}
    server.route("/files/report.bin", CONTENT, content_type="application/octet-stream", headers=headers)
    url = server.url("/files/report.bin")
    folder = tmp_path / "chosen"
    folder.mkdir()
    config["download_dir"] = str(folder)
    probe = launch(config)
    probe.wait_loaded("lumo")

    if trigger in ("attachment response", "undisplayable response"):
        probe.window("lumo", ["navigate", url])
    else:
        probe.js("""const a = document.createElement("a");
                    a.href = "/files/report.bin"; a.download = "report.bin";
                    document.body.append(a); a.click();""")

    requested = probe.wait_event("download_requested")
    assert (requested["url"], requested["destination"]) == (url, str(folder / "report.bin"))
    finished = probe.wait_event("download_finished")
    assert (finished["success"], finished["path"]) == (True, str(folder / "report.bin"))
    assert finished["id"] == requested["id"]
    assert (folder / "report.bin").read_bytes() == CONTENT
    assert os.listdir(folder) == ["report.bin"]


def test_second_launch_reaches_the_first_instance(launch, config, tmp_path):
    config["plugins"]["single_instance"] = True
    first = launch(config)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()

    second = launch(config, args=["--open", "two words.txt"], cwd=elsewhere, wait=False)
    assert second.wait_exit() == 0
    call = first.wait_event("second_instance")
    assert os.path.basename(call["args"][0]) == "shell_probe"
    assert call["args"][1:] == ["--open", "two words.txt"]
    assert call["cwd"] == str(elsewhere)
    # The second process handed over before it set anything up.
    assert not second.events_of("ready") and not second.events_of("window_built")


def test_second_launch_waits_for_a_hung_first_instance_with_its_loop_running(launch, config):
    # The first instance takes no calls (stopped): handing the launch over
    # waits up to 10 s. That wait is off the GUI thread, so the second
    # process's event loop runs meanwhile, and the hand-over still happens
    # once the first answers again.
    config["plugins"]["single_instance"] = True
    first = launch(config)
    os.kill(first.pid, signal.SIGSTOP)
    try:
        second = launch(config, args=["--late"], wait=False)
        second.wait_event("loop_running")
        assert second.running() and not second.events_of("ready")
    finally:
        os.kill(first.pid, signal.SIGCONT)
    assert second.wait_exit() == 0
    assert first.wait_event("second_instance")["args"][1:] == ["--late"]
    assert not second.events_of("ready") and not second.events_of("window_built")


def test_notification_reaches_the_desktop_service(notifications, probe):
    probe.invoke("plugin:notification|notify", {"options": {"title": "Build done", "body": "All 12 steps passed"}})
    shown = notifications.wait_notification()
    assert (shown["summary"], shown["body"]) == ("Build done", "All 12 steps passed")
    assert shown["app_name"] == "shellprobe"


# [arguments of "batch", the rejection's text or None, the titles shown]
BATCH_CASES = [
    ({"notifications": [{"title": "one"}, {"title": "two", "body": "b", "icon": None}]}, None, ["one", "two"]),
    # One entry that cannot be shown refuses the whole list before any is.
    ({"notifications": [{"title": "first"}, {"title": 3}]}, '"title" must be a text', []),
    ({"notifications": [{"title": "first"}, "not options"]}, "must be an object", []),
    ({"notifications": {"title": "alone"}}, "expected a list of notification options", []),
]


def test_notification_batch_is_read_whole_before_any_is_shown(notifications, probe):
    for args, error, titles in BATCH_CASES:
        notifications.clear()
        if error is None:
            assert probe.invoke("plugin:notification|batch", args) is None
        else:
            with pytest.raises(PageError) as refused:
                probe.invoke("plugin:notification|batch", args)
            assert "notifications" in refused.value.message and error in refused.value.message, args
        # A later single one marks the end of what this case sent.
        probe.invoke("plugin:notification|notify", {"options": {"title": "end"}})
        notifications.wait_notification(lambda n: n["summary"] == "end")
        assert [n["summary"] for n in notifications.notifications()] == titles + ["end"], args


def test_notification_that_cannot_be_shown_rejects(launch, server, tmp_path):
    probe = launch(env={"DBUS_SESSION_BUS_ADDRESS": f"unix:path={tmp_path}/no-bus"})
    probe.wait_loaded("lumo", server.url("/blank.html"))
    with pytest.raises(PageError):
        probe.invoke("plugin:notification|notify", {"options": {"title": "lost", "body": "no service"}})


@pytest.mark.parametrize("removed", [False, True])
def test_declared_tray_is_shown_after_set_up_unless_removed(launch, config, tmp_path, removed):
    """The context's tray icon comes after the set-up hook: one the hook
    removes never loads the tray library nor writes its image."""
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    config["declared_tray"] = {"id": "probe-tray", "icon": str(ICON)}
    if removed:
        config["remove_tray"] = "probe-tray"
    probe = launch(config, env={"XDG_RUNTIME_DIR": str(runtime)})
    # The run's "ready" event follows the set-up hook and the declared tray.
    probe.wait_for(lambda e: e.get("event") == "run_event" and e.get("kind") == "ready", what="the run's ready")
    indicator_loaded = "appindicator" in Path(f"/proc/{probe.pid}/maps").read_text()
    icon_files = sorted(p.name for p in (runtime / config["identifier"]).glob("*"))
    assert (indicator_loaded, icon_files) == ((False, []) if removed else (True, ["probe-tray.png"]))
