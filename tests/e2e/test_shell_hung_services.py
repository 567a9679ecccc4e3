"""The shell's notifications while the notification service hangs (stopped
with SIGSTOP): what a page asked for meanwhile happens once it answers."""
import os
import signal

from harness import HANG, wait_until


def test_notification_cancelled_before_the_service_answers_is_closed(notifications, probe):
    os.kill(notifications.proc.pid, signal.SIGSTOP)
    try:
        probe.js('window.__SHELL_INTERNALS__.invoke("plugin:notification|notify", '
                 '{options: {id: 7, title: "cancelled early"}}); return null;')
        probe.invoke("plugin:notification|cancel", {"notifications": [7]})
    finally:
        os.kill(notifications.proc.pid, signal.SIGCONT)
    # The service's id is known only from its answer: the close follows it.
    notifications.wait_notification(lambda n: n["summary"] == "cancelled early")
    closes = wait_until(lambda: notifications.calls("CloseNotification"), HANG, "a CloseNotification call")
    assert len(closes) == 1
