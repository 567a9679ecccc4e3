"""Helpers for the end-to-end tests: a recording HTTP server, the probe
program driver, the desktop (window manager, input) and mocked D-Bus services."""
from harness.waiting import BUS_FREEZE, HANG, wait_until, Timeout
from harness.http_server import TestServer, Request
from harness.probe import Probe, PageError, ProbeTimeout, ProbeExited, capability
from harness.desktop import WindowManager, X
from harness.notifications import NotificationDaemon

__all__ = [
    "BUS_FREEZE", "HANG", "wait_until", "Timeout", "TestServer", "Request", "Probe", "PageError",
    "ProbeTimeout", "ProbeExited", "capability", "WindowManager", "X",
    "NotificationDaemon",
]
