#!/usr/bin/env bash
# Runs a test program against a private headless Wayland compositor:
#   wayland_run.sh PROGRAM [ARGS...]
# The compositor listens on its own socket in a fresh 0700 runtime folder and
# is stopped afterwards. Without weston installed the run is skipped (exit 0).
set -uo pipefail

if ! command -v weston >/dev/null 2>&1; then
  echo "weston is not installed; skipping the Wayland run"
  exit 0
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/lumo-wayland.XXXXXX") || exit 1
chmod 0700 "$runtime"
socket=lumo-test-wayland
weston_pid=
test_pid=

cleanup() {
  if [ -n "$test_pid" ]; then
    kill "$test_pid" 2>/dev/null
    wait "$test_pid" 2>/dev/null
  fi
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
# A run stopped from outside (a test timeout) still stops both programs.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# No on-screen keyboard client: nothing here types.
printf '[input-method]\npath=\n' >"$runtime/weston.ini"
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" \
  --idle-time=0 --config="$runtime/weston.ini" --log="$runtime/weston.log" &
weston_pid=$!

# The socket appears once the compositor accepts clients.
deadline=$((SECONDS + 60))
until [ -S "$runtime/$socket" ]; do
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "weston exited before it was ready:" >&2
    cat "$runtime/weston.log" >&2
    weston_pid=
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "weston did not open its socket in time:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
  fi
  sleep 0.1
done

# In the background, so that a signal reaches the traps while it runs.
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland "$@" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=
exit "$status"
