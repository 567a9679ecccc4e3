#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests that
# need a display get a virtual X display and a private session bus.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$(nproc)"
cd "$top/build"
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --output-on-failure -j "$(nproc)" --timeout 1800 "$@"
# The readers under libFuzzer and the sanitizers, briefly (tests/fuzz).
"$top/tests/fuzz/run_fuzz.sh"
