#!/usr/bin/env bash
# Installs what is missing, builds lumo-orbitdesk and runs it. Without a
# display it runs inside a virtual X display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" --target lumo-orbitdesk -j "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running inside a virtual X display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$top/build/lumo-orbitdesk"
fi
exec "$top/build/lumo-orbitdesk"
