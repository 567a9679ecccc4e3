"""What every service mocked with python3-dbusmock on the session bus shares:
its server process, and how a test ends it."""
from harness.waiting import HANG


class MockedService:
    """A mocked service whose server process is `self.proc`."""

    def stop(self):
        """Ends the server, unless a test already did."""
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(HANG)
