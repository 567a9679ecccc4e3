"""Downloads: a page of the configured site asks for a file through
"download_file" and it lands in the configured folder, fetched with the page's
cookies, user agent and referrer; a download the web engine starts itself lands
there too."""
import json

from harness import wait_until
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
