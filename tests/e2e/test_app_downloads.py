"""Downloads: a page of the configured site asks for a file through
"download_file" and it lands in the configured folder, fetched with the page's
cookies, user agent and referrer; a download the web engine starts itself lands
there too."""
import json
import threading

import pytest

from harness import wait_until
from harness.http_server import Response
from harness.product import site_page
from harness.product_fixtures import (  # noqa: F401  (fixtures)
    MAIN_PAGE, app_config, documents, launch_product, main_window, product_binary)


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

    results = server.wait_result("downloads", timeout=30)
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
    server.route(MAIN_PAGE, site_page("engine download", """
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
    product = launch_product()

    def saved():
        files = {p.name: p.read_bytes() for p in folder.glob("*")} if folder.is_dir() else {}
        return files if {"from-blob.txt", "notes.txt"} <= files.keys() else None
    files = wait_until(saved, 30, "both engine downloads in the download folder", details=product.describe)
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
        everyone_asked.wait(20)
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

    shown = wait_until(lambda: len(found := toasts(server)) >= count and found, 30, f"{count} download notices",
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
        results.push({agent"""))
    product = launch_product()

    assert server.wait_result("downloads", timeout=30)[:2] == [{"ok": None}, {"ok": None}]
    # Cut at a character boundary, the extension kept, room left for the
    # number of the second one.
    page_names = ["a" + "é" * 119 + ".txt", "a" + "é" * 118 + "-1.txt"]
    engine_saved = "x" * 240 + ".txt"
    files = wait_until(lambda: (found := folder_files(folder)) and engine_saved in found and found, 30,
                       "the engine's download under its shortened name",
                       details=lambda: f"{sorted(folder_files(folder))}\n{product.describe()}")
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

    wait_until(lambda: toasts(server), 30, "a download notice", details=product.describe)
    assert toasts(server) == [SAVED_REVEAL]
    assert folder_files(folder) == {"payload": b"\x00\x01 payload \xfe"}
