"""A page that makes its calls when the test says: the test hands it a step
(a list of commands), the page makes the calls at once, all together, and
asks for the next step; it posts a step's replies when all have come. So a
test makes calls at the moments it chooses (after it killed the session bus,
say)."""
import json
import threading
from urllib.parse import parse_qs, urlsplit

import pytest

from harness.http_server import Response
from harness.product import site_page
from harness.waiting import HANG, wait_until

# The page fetches /step?next=N, which the server holds until the test has
# step N. The reply of each call is {ok: value} or {error: text}.
PAGE_SCRIPT = """
addEventListener("load", async () => {
  const invoke = (command, args) => window.__SHELL_INTERNALS__.invoke(command, args);
  const pause = ms => new Promise(done => setTimeout(done, ms));
  for (let next = 0; ;) {
    let step;
    try {
      step = await (await fetch("/step?next=" + next)).json();
    } catch (error) {
      // A request cut short (the engine's network process may end with the
      // session bus) is asked again: the server keeps the step.
      await pause(100);
      continue;
    }
    if (step === "again") continue;
    if (!step) break;
    next++;
    // Not awaited: a step whose replies are late holds up no later step.
    Promise.all(step.calls.map(([command, args]) =>
      invoke(command, args).then(ok => ({ok}), error => ({error: String(error)}))))
      .then(replies => fetch("/result/" + step.key, {method: "POST", body: JSON.stringify(replies)}));
  }
});
"""


class HeldQueue:
    """What a page fetches item by item at `path`?`param`=N: the server holds
    the request until the test has put item N, and after 30 s answers
    "again" so that the page asks anew."""

    def __init__(self, server, path, param):
        self._items = []
        self._param = param
        self._changed = threading.Condition()
        server.route(path, self._serve)

    def __len__(self):
        return len(self._items)

    def _serve(self, request):
        index = int(parse_qs(urlsplit(request.path).query)[self._param][0])
        with self._changed:
            if not self._changed.wait_for(lambda: len(self._items) > index, timeout=30):
                return Response(b'"again"', 200, {"Content-Type": "application/json"})
            item = self._items[index]
        return Response(json.dumps(item).encode(), 200, {"Content-Type": "application/json"})

    def put(self, item):
        with self._changed:
            self._items.append(item)
            self._changed.notify_all()


class PageSteps:
    def __init__(self, server, path):
        self._server = server
        self._steps = HeldQueue(server, "/step", "next")  # None ends the page's loop
        server.route(path, site_page("page steps", PAGE_SCRIPT))

    def send(self, *calls):
        """Hands the page the calls [command, arguments]; returns the key
        under which their replies come."""
        key = f"step-{len(self._steps) + 1}"
        self._steps.put({"key": key, "calls": [list(call) for call in calls]})
        return key

    def run(self, *calls, timeout=HANG, details=None):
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
