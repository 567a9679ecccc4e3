#!/usr/bin/env bash
# Builds the program with a broken lumo.json compiled in and checks that it
# reports the reader's error and aborts.
set -euo pipefail
source_dir=$1
build_dir=$2
cmake -S "$source_dir" -B "$build_dir" -DLUMO_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Debug \
  -DLUMO_APP_CONFIG="$source_dir/tests/fixtures/broken-lumo.json" >/dev/null
cmake --build "$build_dir" --target lumo-orbitdesk -j "$(nproc)" >/dev/null

set +e
stderr=$("$build_dir/lumo-orbitdesk" 2>&1 >/dev/null)
status=$?
set -e
echo "exit status: $status"
echo "stderr: $stderr"
expected='Failed to parse lumo config: duplicate field `width` at line 3 column'
[[ "$stderr" == "$expected"* ]] || { echo "FAIL: expected a line starting with: $expected"; exit 1; }
[ "$(printf '%s\n' "$stderr" | wc -l)" -eq 1 ] || { echo "FAIL: expected exactly one line"; exit 1; }
[ "$status" -eq 134 ] || { echo "FAIL: expected an abort (status 134)"; exit 1; }
echo PASS
