"""Waiting for a condition with a deadline instead of sleeping for a guess."""
import time

# How long a wait for something that is bound to come (a start-up, a page
# load, a reply, a window) may take before the test calls it a hang. On a
# shared two-core machine under load a start-up alone can take well over ten
# seconds; a passing test never waits this long, so only a failing one pays
# for the margin.
HANG = 60.0

# The session bus's default call timeout: a thread that waits on a service
# which never answers is held this long. A reply that came back in well under
# it was not held by such a call, however slow the machine.
BUS_FREEZE = 25.0


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=HANG, what="condition", interval=0.02, details=None):
    """Polls `condition` until it returns something truthy, and returns that.

    On timeout raises Timeout naming `what`, with `details()` appended when given."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = f"timed out after {timeout:.1f}s waiting for {what}"
            if details is not None:
                message += "\n" + details()
            raise Timeout(message)
        time.sleep(interval)
