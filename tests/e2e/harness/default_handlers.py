"""The desktop's default handlers of address schemes, replaced for a test by
one script that writes each address it is given to a file."""
from pathlib import Path


def fake_default_handlers(home, tmp_path, schemes):
    """Makes a script the default handler of every scheme in `schemes` for
    programs started with the test's `home` folders; returns the file the
    script appends each address to, one per line."""
    opened = Path(tmp_path) / "opened.txt"
    script = Path(tmp_path) / "handler.sh"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{opened}"\n')
    script.chmod(0o755)
    apps = Path(home["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    mime = "".join(f"x-scheme-handler/{s};" for s in schemes)
    (apps / "lumo-test-handler.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=test handler\nExec={script} %u\nMimeType={mime}\n")
    (Path(home["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=lumo-test-handler.desktop\n" for s in schemes))
    return opened


def opened_addresses(opened):
    """The addresses the handlers got so far, oldest first."""
    return opened.read_text().splitlines() if opened.exists() else []
