#!/usr/bin/env bash
# Builds the fuzz targets with clang in a build folder of their own and runs
# every target for a fixed time, all at once, each from its seed corpus (the
# files under tests/fuzz/corpus/<target> and the repository's own
# configuration documents). Fails when a target crashes, trips a sanitizer or
# breaks one of its checks; the input that did it is kept in the build
# folder's fuzz-artifacts/RUN/ and each target's output in fuzz-logs/RUN/,
# RUN naming this run (its start time and process id). Runs never delete
# anything: one target run longer beside the usual run keeps its own findings
# apart, and both say where theirs are.
#
#   tests/fuzz/run_fuzz.sh [target ...]       (default: every target)
#
# LUMO_FUZZ_SECONDS (30), LUMO_FUZZ_CXX (clang++-19), LUMO_FUZZ_BUILD
# (build-fuzz in the repository) change the defaults.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${LUMO_FUZZ_BUILD:-$top/build-fuzz}
seconds=${LUMO_FUZZ_SECONDS:-30}
cxx=${LUMO_FUZZ_CXX:-clang++-19}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(app_config build_config capability call_arguments url url_pattern
                                     open_address download_name page_call window_state
                                     notification_icon path_text origin_pattern accelerator
                                     command_values)

run=$(date -u +%Y%m%dT%H%M%SZ)-$$
logs=$build/fuzz-logs/$run
artifacts=$build/fuzz-artifacts/$run
mkdir -p "$logs" "$artifacts"
echo "fuzz run $run: logs in $logs, findings kept in $artifacts"

# Runs that share the build folder build one at a time.
exec 9>>"$build/.fuzz-build.lock"
flock 9
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMO_FUZZ=ON -DLUMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >"$logs/build.log" ||
  { cat "$logs/build.log"; exit 1; }
flock -u 9

# The repository's documents are seeds too, so the corpus follows them.
seeds_of() {
  echo "$top/tests/fuzz/corpus/$1"
  case $1 in
    app_config) echo "$top/config/lumo.json" ;;
    build_config) echo "$top/config/orbitdesk.conf.json" ;;
    capability) echo "$top"/config/capabilities/*.json ;;
  esac
}

# Reports with function names and lines: the sanitizers want the
# symbolizer's own file, not Debian's relative link to it.
if symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer); then
  export ASAN_SYMBOLIZER_PATH
  ASAN_SYMBOLIZER_PATH=$(readlink -f "$symbolizer")
fi
export UBSAN_OPTIONS=print_stacktrace=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  mkdir -p "$corpus" "$work/tmp/$target"
  for seed in $(seeds_of "$target"); do
    if [ -d "$seed" ]; then cp "$seed"/* "$corpus"/; else cp "$seed" "$corpus"/; fi
  done
  dict=()
  case $target in
    app_config | build_config | capability | call_arguments) dict=(-dict="$top/tests/fuzz/json.dict") ;;
    page_call | window_state) dict=(-dict="$top/tests/fuzz/json.dict") ;;
  esac
  limits=()
  # Image decoders reserve the room a header announces (a BMP header can ask
  # for 4 GiB and never fill it); the memory actually used is what counts,
  # and -rss_limit_mb still bounds that.
  case $target in
    notification_icon) limits=(-malloc_limit_mb=8192) ;;
  esac
  TMPDIR=$work/tmp/$target "$build/tests/fuzz/fuzz_$target" "${dict[@]}" "${limits[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$corpus" >"$logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log")
  if [ "$status" -ne 0 ] || grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' \
       "$logs/$target.log"; then
    failed+=("$target")
    echo "fuzz_$target: FAILED (status $status) after ${runs:-?} runs; log $logs/$target.log"
    grep -E 'runtime error:|ERROR:|fuzz check failed|SUMMARY|Test unit written' "$logs/$target.log" | head -n 8 |
      sed 's/^/    /'
    echo "    reproduce: $build/tests/fuzz/fuzz_$target <the file named above>"
  else
    echo "fuzz_$target: ${runs:-?} runs in ${seconds}s, nothing found"
  fi
done
# A run that found nothing leaves no empty folder of findings behind.
rmdir "$artifacts" 2>/dev/null || true
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz run $run: findings kept in $artifacts, logs in $logs"
  exit 1
fi
echo "fuzz run $run: logs in $logs"
