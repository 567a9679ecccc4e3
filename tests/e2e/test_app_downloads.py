"""Downloads: a page of the configured site asks for a file through
"download_file" and it lands in the configured folder, fetched with the page's
cookies, user agent and referrer; a download the web engine starts itself lands
there too. Downloads run side by side (stalled ones hold up no other), and a
file appears under its final name only complete: never while it is being
written, never after a failure or a quit in mid-transfer."""
import json
import socket
import threading

import pytest

from harness import HANG, wait_until
from harness.file_manager import file_manager  # noqa: F401  (fixture)
from harness.http_server import Response
from harness.product import site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, gate, launch_product, main_window, product_binary)


def download_page(calls):
    """A site page that sets a cookie, then runs each download_file call
    [url, filename] in turn and posts the replies to /result/downloads."""
    return site_page("downloads", """
      document.cookie = "session=s3cret; path=/";
      addEventListener("load", async () => {
        const results = [];
        for (const [url, filename] of %s) {
          try {
            results.push({ok: await window.__SHELL_INTERNALS__.invoke("download_file", {params: {
              url, filename, language: "en", user_agent: navigator.userAgent, page_url: location.href}})});
          } catch (error) {
            results.push({error: String(error)});
          }
        }
        results.push({agent: navigator.userAgent});
        await fetch("/result/downloads", {method: "POST", body: JSON.stringify(results)});
      });
    """ % json.dumps(calls))


def test_page_download_lands_in_the_download_folder(launch_product, server, app_config, tmp_path):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/files/start", status=302, headers={"Location": "/files/report.bin"})
    server.route("/files/report.bin", b"\x00report\xff" * 1000, content_type="application/octet-stream")
    server.route(MAIN_PAGE, download_page([
        [server.url("/files/start"), "../../x/report.bin"],
        [server.url("/files/start"), "report.bin"],
        [server.url("/files/missing"), "missing.bin"],
    ]))
    launch_product()

    results = server.wait_result("downloads")
    assert results[:3] == [{"ok": None}, {"ok": None},
                           {"error": "Download failed with HTTP status 404 Not Found"}]
    assert sorted(p.name for p in folder.iterdir()) == ["report-1.bin", "report.bin"]
    assert (folder / "report.bin").read_bytes() == b"\x00report\xff" * 1000

    fetched = [r for r in list(server.requests) if r.route == "/files/report.bin"]
    assert fetched
    headers = fetched[0].headers
    assert headers.get("cookie") == "session=s3cret"
    assert headers.get("referer") == server.url(MAIN_PAGE)
    assert headers.get("user-agent") == results[3]["agent"]


def test_engine_download_lands_in_the_download_folder(launch_product, server, app_config, tmp_path):
    folder = tmp_path / "engine-downloads"
    app_config["download_dir"] = str(folder)
    server.route("/attachment", b"attached bytes", content_type="application/octet-stream",
                 headers={"Content-Disposition": 'attachment; filename="notes.txt"'})
    # An anchor whose target the engine saves: it is the engine's download,
    # not the command's.
    server.route(MAIN_PAGE, site_page("engine download", TOAST_RECORDER + """
      addEventListener("load", () => {
        const blob = new Blob(["blob bytes"], {type: "application/octet-stream"});
        const anchor = document.createElement("a");
        anchor.href = URL.createObjectURL(blob);
        anchor.download = "from-blob.txt";
        document.body.appendChild(anchor);
        anchor.click();
        const frame = document.createElement("iframe");
        frame.src = "/attachment";
        document.body.appendChild(frame);
      });
    """))
    product = launch_product(env=ENGLISH)

    # The engine keeps an empty file under the final name until a download
    # ends: the folder is read once both downloads have announced their end.
    wait_until(lambda: toasts(server).count(SAVED_REVEAL) >= 2, HANG, "the notices of both engine downloads",
               details=lambda: f"notices: {toasts(server)}\n{product.describe()}")
    files = folder_files(folder)
    assert {"from-blob.txt", "notes.txt"} <= files.keys(), sorted(files)
    assert files["from-blob.txt"] == b"blob bytes"
    assert files["notes.txt"] == b"attached bytes"
    assert not any(line.startswith("[Lumo] Failed") for line in product.lumo_lines())


# What the page's toasts said, in the order they appeared: each one is posted
# to /result/toast-<n> as soon as it is added to the page.
TOAST_RECORDER = """
  let shownToasts = 0;
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType !== Node.ELEMENT_NODE || node.tagName !== "DIV") continue;
        fetch("/result/toast-" + shownToasts++, {method: "POST", body: JSON.stringify(node.textContent)});
      }
    }
  }).observe(document.body, {childList: true});
"""

SAVED_REVEAL = "Download successful, click to show in folder~"
ENGLISH = {"LANG": "C.UTF-8"}


def toasts(server):
    shown = {key: text for key, text in list(server.results.items()) if key.startswith("toast-")}
    return [shown[key] for key in sorted(shown, key=lambda key: int(key.split("-")[1]))]


def folder_files(folder):
    return {p.name: p.read_bytes() for p in folder.iterdir()} if folder.is_dir() else {}


@pytest.mark.parametrize("addresses", ["distinct", "one"])
def test_engine_downloads_of_one_name_at_once_all_land(launch_product, server, app_config, tmp_path, addresses):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    count = 5
    # No answer leaves before every frame has asked: the engine chooses all
    # the destinations at about the same moment, before it creates any file.
    everyone_asked = threading.Barrier(count)

    def attachment(request):
        everyone_asked.wait(HANG)
        body = (request.path.encode() + b"\n") * 20000
        return Response(body, 200, {"Content-Type": "text/plain",
                                    "Content-Disposition": 'attachment; filename="same.txt"'})
    server.route("/same", attachment)
    sources = [f"/same?n={n}" if addresses == "distinct" else "/same" for n in range(count)]
    server.route(MAIN_PAGE, site_page("same name", TOAST_RECORDER + """
      for (const source of %s) {
        const frame = document.createElement("iframe");
        frame.src = source;
        document.body.appendChild(frame);
      }
    """ % json.dumps(sources)))
    product = launch_product(env=ENGLISH)

    shown = wait_until(lambda: len(found := toasts(server)) >= count and found, HANG, f"{count} download notices",
                       details=product.describe)
    assert shown == [SAVED_REVEAL] * count
    files = folder_files(folder)
    assert sorted(files) == sorted(["same.txt"] + [f"same-{n}.txt" for n in range(1, count)])
    expected = sorted((source.encode() + b"\n") * 20000 for source in sources)
    assert sorted(files.values()) == expected
    assert not any(line.startswith("[Lumo] Failed") for line in product.lumo_lines())


# 300 bytes, more than a name may hold; "a" first, so that the cut falls in
# the middle of a two-byte character.
LONG_STEM = "a" + "é" * 147 + "x"


def test_names_too_long_for_the_file_system_are_shortened(launch_product, server, app_config, tmp_path):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/files/long.bin", b"long name bytes", content_type="application/octet-stream")
    engine_name = "x" * 296 + ".txt"
    server.route("/attachment", b"engine long name", content_type="application/octet-stream",
                 headers={"Content-Disposition": f'attachment; filename="{engine_name}"'})
    server.route(MAIN_PAGE, download_page([
        [server.url("/files/long.bin"), LONG_STEM + ".txt"],
        [server.url("/files/long.bin"), LONG_STEM + ".txt"],
    ]).replace("results.push({agent", """
        const frame = document.createElement("iframe");
        frame.src = "/attachment";
        document.body.appendChild(frame);
        results.push({agent""").replace("<script>", "<script>" + TOAST_RECORDER, 1))
    product = launch_product(env=ENGLISH)

    assert server.wait_result("downloads")[:2] == [{"ok": None}, {"ok": None}]
    # Cut at a character boundary, the extension kept, room left for the
    # number of the second one.
    page_names = ["a" + "é" * 119 + ".txt", "a" + "é" * 118 + "-1.txt"]
    engine_saved = "x" * 240 + ".txt"
    # The engine keeps an empty file under the final name until its download
    # ends: the folder is read once all three have announced their end.
    wait_until(lambda: toasts(server).count(SAVED_REVEAL) >= 3, HANG, "the notices of all three downloads",
               details=lambda: f"notices: {toasts(server)}\n{sorted(folder_files(folder))}\n{product.describe()}")
    files = folder_files(folder)
    assert sorted(files) == sorted(page_names + [engine_saved])
    assert all(len(name.encode()) <= 255 for name in files)
    assert files[page_names[0]] == files[page_names[1]] == b"long name bytes"
    assert files[engine_saved] == b"engine long name"


@pytest.mark.parametrize("content_type", ["application/octet-stream", "application/x-orbitdesk-unknown"])
def test_a_response_the_engine_cannot_show_is_saved(launch_product, server, app_config, tmp_path, content_type):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/exports/payload", b"\x00\x01 payload \xfe", content_type=content_type)
    # A plain link with nothing that marks it as a download: the page scripts
    # leave it to the engine, which meets a type it cannot display.
    server.route(MAIN_PAGE, site_page("plain link", TOAST_RECORDER + """
      addEventListener("load", () => {
        const link = document.createElement("a");
        link.href = "/exports/payload";
        link.textContent = "payload";
        document.body.appendChild(link);
        link.click();
      });
    """))
    product = launch_product(env=ENGLISH)

    wait_until(lambda: toasts(server), HANG, "a download notice", details=product.describe)
    assert toasts(server) == [SAVED_REVEAL]
    assert folder_files(folder) == {"payload": b"\x00\x01 payload \xfe"}


@pytest.mark.parametrize("declaration", ["let lumoToast = {};", "const lumoToast = 1;", "class lumoToast {}"])
def test_notices_show_on_a_site_that_declares_the_toast_name(launch_product, server, app_config, tmp_path,
                                                            declaration):
    # The site's own top-level binding of the same name must not swallow the
    # notices: they go to the function the toast script put on the window.
    app_config["download_dir"] = str(tmp_path / "downloads")
    server.route("/attachment", b"attached bytes", content_type="application/octet-stream",
                 headers={"Content-Disposition": 'attachment; filename="notes.txt"'})
    server.route(MAIN_PAGE, site_page("declares the toast name", declaration + TOAST_RECORDER + """
      addEventListener("load", () => {
        const frame = document.createElement("iframe");
        frame.src = "/attachment";
        document.body.appendChild(frame);
      });
    """))
    product = launch_product(env=ENGLISH)

    wait_until(lambda: toasts(server), HANG, "a download notice", details=product.describe)
    assert toasts(server) == [SAVED_REVEAL]
    assert not any(line.startswith("[Lumo] Failed") for line in product.lumo_lines())


class StallingServer:
    """A server whose every answer promises `size` bytes, sends the first ten
    and then nothing more until the test releases it (then the connection
    closes, the body cut short)."""

    def __init__(self, size=1_000_000):
        self.size = size
        self.released = threading.Event()
        self._lock = threading.Lock()
        self._stalled = 0
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stalled(self):
        """How many answers are held after their first ten bytes."""
        with self._lock:
            return self._stalled

    def close(self):
        self.released.set()
        self._listener.close()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            received = b""
            while b"\r\n\r\n" not in received:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                received += chunk
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               b"Content-Length: %d\r\n\r\n0123456789" % self.size)
            with self._lock:
                self._stalled += 1
            self.released.wait(60)


@pytest.fixture
def stalling():
    server = StallingServer()
    yield server
    server.close()


@pytest.fixture
def cut_short():
    """Answers promise more than they send, then the connection closes."""
    server = StallingServer()
    server.released.set()
    yield server
    server.close()


def files_in(folder):
    """{name: content} of the folder, hidden files included; {} without it."""
    return {p.name: p.read_bytes() for p in folder.iterdir()} if folder.is_dir() else {}


def test_stalled_downloads_hold_up_no_other_download(launch_product, server, app_config, tmp_path, stalling, gate,
                                                      file_manager):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    server.route("/files/quick.bin", b"quick" * 1000, content_type="application/octet-stream")
    stalls_started = gate("/stalls-started", "go")
    # Eight downloads that never end, then, once all eight are held, a ninth.
    server.route(MAIN_PAGE, site_page("stalled downloads", """
      const download = (url, filename) => window.__SHELL_INTERNALS__.invoke("download_file",
        {params: {url, filename, language: "en"}}).then(ok => ({ok}), error => ({error: String(error)}));
      addEventListener("load", async () => {
        for (let i = 0; i < 8; i++) download(%s + i, "stalled-" + i + ".bin");
        await fetch("/stalls-started");
        const ninth = await download(%s, "quick.bin");
        await fetch("/result/ninth", {method: "POST", body: JSON.stringify(ninth)});
        // Showing the file in its folder queues behind no transfer either.
        const reveal = await window.__SHELL_INTERNALS__.invoke("reveal_download", {})
          .then(ok => ({ok}), error => ({error: String(error)}));
        await fetch("/result/reveal", {method: "POST", body: JSON.stringify(reveal)});
      });
    """ % (json.dumps(stalling.url("/stall/")), json.dumps(server.url("/files/quick.bin")))))
    product = launch_product()

    wait_until(lambda: stalling.stalled() == 8, HANG, "eight stalled downloads", details=product.describe)
    stalls_started.open()
    assert server.wait_result("ninth") == {"ok": None}
    assert server.wait_result("reveal") == {"ok": None}
    wait_until(lambda: file_manager.shown() == [[(folder / "quick.bin").as_uri()]], HANG,
               "the file manager asked to show the quick file", details=lambda: f"shown: {file_manager.shown()}")
    # The held bodies are only ever under hidden temporary names.
    expected = {f".stalled-{i}.bin.part": b"0123456789" for i in range(8)}
    expected["quick.bin"] = b"quick" * 1000
    wait_until(lambda: files_in(folder) == expected, HANG, "the quick file and eight temporaries",
               details=lambda: f"{product.describe()}\nfolder: {sorted(files_in(folder))}")


def test_quit_during_a_download_leaves_no_file(launch_product, server, app_config, tmp_path, stalling, gate):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    quit_now = gate("/quit-now", "go")
    server.route(MAIN_PAGE, site_page("quit while downloading", """
      addEventListener("load", async () => {
        window.__SHELL_INTERNALS__.invoke("download_file", {params: {url: %s, filename: "big.bin"}});
        await fetch("/quit-now");
        window.__SHELL_INTERNALS__.invoke("quit_app", {});
      });
    """ % json.dumps(stalling.url("/big.bin"))))
    product = launch_product()

    # The first bytes are on disk before the quit.
    wait_until(lambda: b"0123456789" in files_in(folder).values(), HANG, "the first bytes written",
               details=product.describe)
    quit_now.open()
    assert product.wait_exit() == 0
    assert files_in(folder) == {}


def test_downloads_of_one_name_end_as_distinct_complete_files(launch_product, server, app_config, tmp_path, gate,
                                                             cut_short):
    folder = tmp_path / "downloads"
    app_config["download_dir"] = str(folder)
    body = bytes(range(256)) * 4096
    held = gate("/files/same.bin", body)
    held.content_type = "application/octet-stream"
    server.route(MAIN_PAGE, site_page("same name", """
      addEventListener("load", async () => {
        const download = (url, filename) => window.__SHELL_INTERNALS__.invoke("download_file",
          {params: {url, filename, language: "en"}}).then(ok => ({ok}), error => ({error: String(error)}));
        const results = await Promise.all([
          ...[0, 1, 2, 3].map(() => download(%s, "same.bin")),
          download(%s, "broken.bin"),
          download(%s, "missing.bin"),
        ]);
        await fetch("/result/same", {method: "POST", body: JSON.stringify(results)});
      });
    """ % (json.dumps(server.url("/files/same.bin")), json.dumps(cut_short.url("/broken.bin")),
           json.dumps(server.url("/files/missing.bin")))))
    product = launch_product()

    # All four are under way before any of them gets its answer.
    wait_until(lambda: len([r for r in list(server.requests) if r.route == "/files/same.bin"]) == 4, HANG,
               "four requests for same.bin", details=product.describe)
    held.open()
    results = server.wait_result("same")
    assert results[:4] == [{"ok": None}] * 4
    assert results[4]["error"].startswith("Failed to get chunk: ")
    assert results[5] == {"error": "Download failed with HTTP status 404 Not Found"}
    files = files_in(folder)
    assert sorted(files) == ["same-1.bin", "same-2.bin", "same-3.bin", "same.bin"]
    assert all(content == body for content in files.values())
