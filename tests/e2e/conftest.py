"""Fixtures of the end-to-end tests.

Run under a display and a private session bus, with the probe program built:
    cmake --build build --target shell_probe
    xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
        /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/e2e
$SHELL_PROBE names the probe program (default: build/tests/shell_probe).
"""
import copy
import itertools
import json
import os
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from harness import NotificationDaemon, Probe, TestServer, WindowManager, capability  # noqa: E402
from harness.portal import PortalSettings  # noqa: E402

SOURCE_DIR = HERE.parents[1]
PRODUCT_CAPABILITY = SOURCE_DIR / "config" / "capabilities" / "lumo-capability.json"

# The probe's own application commands, admitted by the "probe-commands"
# capability. "unadmitted" is known to the probe but admitted by nothing;
# "missing_command" is admitted but no handler knows it.
PROBE_COMMANDS = ["echo", "typed", "fail", "window_ops_from_worker", "open_window", "report",
                  "missing_command"]

_identifiers = itertools.count(1)


def pytest_configure(config):
    missing = [name for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS") if not os.environ.get(name)]
    if missing:
        raise pytest.UsageError(
            f"{', '.join(missing)} not set: run the end-to-end tests under "
            "xvfb-run -a dbus-run-session -- (scripts/test.sh does)")


@pytest.fixture(scope="session")
def probe_binary():
    path = Path(os.environ.get("SHELL_PROBE", SOURCE_DIR / "build" / "tests" / "shell_probe"))
    if not path.is_file():
        pytest.fail(f"probe program not found at {path}; build the target shell_probe "
                    "or set SHELL_PROBE")
    return path


@pytest.fixture(scope="session", autouse=True)
def window_manager():
    return WindowManager()


@pytest.fixture(scope="session", autouse=True)
def desktop_portal():
    """The desktop portal's Settings, with no colour preference, for every
    test: programs that follow the desktop's colour scheme find one, as on a
    desktop (test_app_desktop.py changes its value)."""
    portal = PortalSettings()
    yield portal
    portal.stop()


@pytest.fixture(scope="session")
def notification_daemon():
    daemon = NotificationDaemon()
    yield daemon
    daemon.stop()


@pytest.fixture
def notifications(notification_daemon):
    """The mocked notification daemon, its call log emptied for this test."""
    notification_daemon.clear()
    return notification_daemon


@pytest.fixture
def server():
    s = TestServer(HERE / "pages")
    yield s
    s.close()


@pytest.fixture
def foreign_server():
    """A second server: another origin than `server`."""
    s = TestServer(HERE / "pages")
    yield s
    s.close()


def product_capability():
    return json.loads(PRODUCT_CAPABILITY.read_text())


def probe_config(server, label="lumo", path="/blank.html"):
    """The usual test configuration: one window `label` on a page of
    `server`; the product's capability document for local content, a copy of it
    for the server's origin added at run time (as the product's set-up does for
    its site), and the probe's commands for the server's origin."""
    origins = [server.origin + "/*"]
    configured = {**product_capability(), "identifier": "lumo-configured-origins",
                  "local": False, "remote": {"urls": origins}}
    return {
        "identifier": f"org.shellprobe.run{os.getpid()}x{next(_identifiers)}",
        "product_name": "shellprobe",
        "windows": [{"label": label, "url": server.url(path), "title": f"probe {label}",
                     "width": 800, "height": 600}],
        "capabilities": [product_capability()],
        "runtime_capabilities": [
            configured,
            capability("probe-commands", ["allow-" + c.replace("_", "-") for c in PROBE_COMMANDS],
                       remote=origins),
        ],
        "plugins": {"notification": True, "shell": True, "opener": True},
        "new_window": "deny",
    }


@pytest.fixture
def config(server):
    """A fresh test configuration for this test to change before launching."""
    return probe_config(server)


@pytest.fixture
def home(tmp_path):
    """The probe's home and XDG folders, shared by every launch of a test."""
    root = tmp_path / "home"
    dirs = {"HOME": root, "XDG_CONFIG_HOME": root / ".config", "XDG_DATA_HOME": root / ".local/share",
            "XDG_CACHE_HOME": root / ".cache"}
    for d in dirs.values():
        d.mkdir(parents=True, exist_ok=True)
    return {k: str(v) for k, v in dirs.items()}


@pytest.fixture
def launch(probe_binary, tmp_path, home, config):
    """Starts a probe: launch(config=None, args=(), cwd=None, wait=True).
    Waits for the probe's "ready" unless wait=False; stops it after the test."""
    started = []

    def launch(cfg=None, *, args=(), cwd=None, wait=True, env=None):
        name = f"probe{len(started) + 1}"
        probe = Probe(probe_binary, copy.deepcopy(cfg or config), tmp_path, name=name,
                      env={**home, **(env or {})})
        started.append(probe)
        probe.start(args, cwd)
        if wait:
            probe.wait_ready()
        return probe

    yield launch
    for probe in started:
        probe.stop()


@pytest.fixture
def probe(launch, server):
    """A probe whose window "lumo" has loaded the server's blank page."""
    p = launch()
    p.wait_loaded("lumo", server.url("/blank.html"))
    return p
