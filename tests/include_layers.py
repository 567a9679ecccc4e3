#!/usr/bin/python3
"""Fails when a folder of src/ includes a header of a folder above it, or a
file includes a header kept for named files only.

The folders, from the top down: main.cpp, lib, app, util, config and inject,
and under the line the shell. Each folder may include its own headers and
those of the folders it is allowed to lean on below; a folder that is not in
the table is reported too, so that a new one gets its place on purpose.
Every offending include is printed as FILE:LINE.

Usage: include_layers.py SRC_DIR
"""

import re
import sys
from pathlib import Path

# What each folder of src/ may include of ours, besides itself.
MAY_INCLUDE = {
    "shell": set(),
    "config": {"shell"},
    "inject": set(),
    "util": {"shell"},
    "app": {"util", "config", "inject", "shell"},
    "lib": {"app", "util", "config", "inject", "shell"},
    "main.cpp": {"lib", "app", "util", "config", "inject", "shell"},
}

# Headers that only the named files of src/ may include: what they declare is
# one file's own business, open to the tests but to no other part of the
# program.
ONLY_INCLUDED_BY = {
    "shell/page_call_text.h": {"shell/page_bridge.cpp", "shell/page_call_text.cpp"},
    "app/invoke/notification_icon_image.h": {"app/invoke/notification_icon.cpp",
                                             "app/invoke/notification_icon_image.cpp"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inc"}


def folder_of(path: Path, src: Path) -> str:
    return path.relative_to(src).parts[0]


def resolve(include: str, quoted: bool, including: Path, src: Path) -> Path | None:
    """The file of ours an include names, as the compiler finds it (quoted
    includes look beside the including file first, then in src/), or None
    for a header from outside the tree."""
    candidates = [including.parent / include] if quoted else []
    candidates.append(src / include)
    for candidate in candidates:
        if candidate.is_file():
            resolved = candidate.resolve()
            if resolved.is_relative_to(src):
                return resolved
    return None


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src = Path(sys.argv[1]).resolve()
    problems = []
    checked = 0
    for path in sorted(src.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        checked += 1
        own = folder_of(path, src)
        shown = path.relative_to(src.parent)
        allowed = MAY_INCLUDE.get(own)
        if allowed is None:
            problems.append(f"{shown}:1: src/{own} has no place in the layer table of {Path(__file__).name}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(match.group(2), match.group(1) == '"', path, src)
            if target is None:
                continue
            theirs = folder_of(target, src)
            owners = ONLY_INCLUDED_BY.get(target.relative_to(src).as_posix())
            if owners is not None and path.relative_to(src).as_posix() not in owners:
                problems.append(f"{shown}:{number}: includes {target.relative_to(src)}, "
                                f"which only {', '.join(sorted(owners))} may include")
            elif theirs != own and theirs not in allowed:
                may = f"its own headers and those of {', '.join(sorted(allowed))}" if allowed else "its own headers"
                problems.append(f"{shown}:{number}: includes {target.relative_to(src)}, "
                                f"but src/{own} may include only {may}")
    for problem in problems:
        print(problem)
    print(f"{checked} files read, {len(problems)} includes against the layers")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
