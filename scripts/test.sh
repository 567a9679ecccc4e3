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
# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of their own (LUMO_SANITIZE), each stopping at its first report
# with a stack; a leak fails its test too (tests/sanitizers holds the only
# suppressions, for third-party libraries).
san=$top/build-san
cmake -S "$top" -B "$san" -DLUMO_SANITIZE=ON >/dev/null
cmake --build "$san" -j "$(nproc)" --target unit_tests
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$top/tests/sanitizers/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$top/tests/sanitizers/ubsan.supp
(cd "$san" && xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
   ctest --output-on-failure -j "$(nproc)" --timeout 600 -L unit)
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
# The Debian packages as Debian's tools judge them, and a second site's
# package beside the first (tests/package_check.sh), in a Release build folder
# of their own.
xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  bash "$top/tests/package_check.sh" "$top" "$top/build-package"
# The readers under libFuzzer and the sanitizers, briefly (tests/fuzz).
"$top/tests/fuzz/run_fuzz.sh"
