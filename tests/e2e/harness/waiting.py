"""Waiting for a condition with a deadline instead of sleeping for a guess."""
import time


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=10.0, what="condition", interval=0.02, details=None):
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
