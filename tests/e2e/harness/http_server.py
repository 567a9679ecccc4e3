"""A local HTTP server for the pages under test.

It serves the fixture pages of tests/e2e/pages/, answers routes that a test
adds at run time, records every request it receives, and keeps what pages POST
to /result/<key> so a test can wait for a page's own report."""
import json
import mimetypes
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

from harness.waiting import HANG, wait_until


@dataclass
class Request:
    method: str
    path: str  # with its query
    headers: dict  # names in lower case
    body: bytes

    @property
    def route(self):
        return urlsplit(self.path).path

    def json(self):
        return json.loads(self.body)


@dataclass
class Response:
    body: bytes = b""
    status: int = 200
    headers: dict = field(default_factory=dict)


class TestServer:
    def __init__(self, pages_dir, host="127.0.0.1"):
        self.pages_dir = Path(pages_dir)
        self.host = host
        self.requests = []
        self.results = {}
        self._routes = {}
        self._lock = threading.Condition()
        self._server = ThreadingHTTPServer((host, 0), self._handler_class())
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    @property
    def origin(self):
        return f"http://{self.host}:{self.port}"

    def url(self, path="/"):
        return self.origin + path

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def reset(self):
        with self._lock:
            self.requests.clear()
            self.results.clear()
            self._routes.clear()

    # Routes -----------------------------------------------------------------

    def route(self, path, body=b"", *, status=200, headers=None, content_type="text/html; charset=utf-8"):
        """Answers `path` with a fixed response; `body` may also be a function
        of the Request that returns a Response."""
        if callable(body):
            handler = body
        else:
            data = body.encode() if isinstance(body, str) else body
            all_headers = {"Content-Type": content_type, **(headers or {})}
            handler = lambda _request: Response(data, status, all_headers)  # noqa: E731
        with self._lock:
            self._routes[path] = handler

    # Waiting ----------------------------------------------------------------

    def wait_request(self, path, timeout=HANG):
        """The first recorded request for the route `path`."""
        def find():
            with self._lock:
                return next((r for r in self.requests if r.route == path), None)
        return wait_until(find, timeout, f"a request for {path} at {self.origin}",
                          details=self._describe)

    def wait_result(self, key, timeout=HANG):
        """What a page posted to /result/<key>, parsed as JSON."""
        def find():
            with self._lock:
                return (self.results[key],) if key in self.results else None
        return wait_until(find, timeout, f"a page result {key!r} at {self.origin}",
                          details=self._describe)[0]

    def _describe(self):
        with self._lock:
            lines = [f"  {r.method} {r.path}" for r in self.requests[-15:]]
        return "requests received (last 15):\n" + ("\n".join(lines) or "  none")

    # Serving ----------------------------------------------------------------

    def _handle(self, request):
        with self._lock:
            self.requests.append(request)
            self._lock.notify_all()
            handler = self._routes.get(request.route)
        if request.route.startswith("/result/"):
            if request.method == "POST":
                key = request.route[len("/result/"):]
                with self._lock:
                    self.results[key] = json.loads(request.body or b"null")
            # Cross-origin frames report here too.
            return Response(b"", 204, {"Access-Control-Allow-Origin": "*",
                                       "Access-Control-Allow-Headers": "*"})
        if handler is not None:
            return handler(request)
        file = (self.pages_dir / request.route.lstrip("/")).resolve()
        if request.method == "GET" and file.is_file() and self.pages_dir.resolve() in file.parents:
            content_type = mimetypes.guess_type(file.name)[0] or "application/octet-stream"
            if content_type.startswith("text/") or content_type.endswith("javascript"):
                content_type += "; charset=utf-8"
            return Response(file.read_bytes(), 200, {"Content-Type": content_type})
        return Response(b"not found", 404, {"Content-Type": "text/plain"})

    def _handler_class(self):
        server = self

        class Handler(BaseHTTPRequestHandler):
            def _serve(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                headers = {k.lower(): v for k, v in self.headers.items()}
                response = server._handle(Request(self.command, self.path, headers, body))
                self.send_response(response.status)
                for name, value in response.headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(response.body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(response.body)

            do_GET = do_POST = do_PUT = do_HEAD = do_OPTIONS = _serve

            def log_message(self, *args):
                pass

        return Handler
