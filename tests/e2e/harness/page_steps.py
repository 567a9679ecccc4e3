"""A page that makes its calls when the test says: the test hands it a step
(a list of commands), the page makes the calls at once, all together, and
asks for the next step; it posts a step's replies when all have come. The test so makes calls at
the moments it chooses (after it killed the session bus, say)."""
import json
import queue

import pytest

from harness.http_server import Response
from harness.product import site_page
from harness.waiting import wait_until

# The page fetches /step, which the server holds until the test has a step.
# The reply of each call is {ok: value} or {error: text}.
PAGE_SCRIPT = """
addEventListener("load", async () => {
  const invoke = (command, args) => window.__SHELL_INTERNALS__.invoke(command, args);
  for (;;) {
    const step = await (await fetch("/step")).json();
    if (!step) break;
    // Not awaited: a step whose replies are late holds up no later step.
    Promise.all(step.calls.map(([command, args]) =>
      invoke(command, args).then(ok => ({ok}), error => ({error: String(error)}))))
      .then(replies => fetch("/result/" + step.key, {method: "POST", body: JSON.stringify(replies)}));
  }
});
"""


class PageSteps:
    def __init__(self, server, path):
        self._server = server
        self._steps = queue.Queue()
        self._count = 0
        server.route(path, site_page("page steps", PAGE_SCRIPT))
        server.route("/step", self._next)

    def _next(self, _request):
        try:
            step = self._steps.get(timeout=120)
        except queue.Empty:
            step = None
        return Response(json.dumps(step).encode(), 200, {"Content-Type": "application/json"})

    def send(self, *calls):
        """Hands the page the calls [command, arguments]; returns the key
        under which their replies come."""
        self._count += 1
        key = f"step-{self._count}"
        self._steps.put({"key": key, "calls": [list(call) for call in calls]})
        return key

    def run(self, *calls, timeout=20.0, details=None):
        """The page's replies to the calls, in their order. `details()` (the
        program's state, say) is added to the report of a timeout."""
        key = self.send(*calls)
        return wait_until(lambda: self.replied(key), timeout, f"the page's replies to {key}: {list(calls)}",
                          details=details)

    def replied(self, key):
        """The replies under `key` when the page has posted them, else None."""
        return self._server.results.get(key)

    def close(self):
        self._steps.put(None)


@pytest.fixture
def page_steps(server):
    """page_steps(path): the page at `path` of the server takes its calls
    from the test."""
    made = []

    def make(path):
        steps = PageSteps(server, path)
        made.append(steps)
        return steps

    yield make
    for steps in made:
        steps.close()
