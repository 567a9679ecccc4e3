#!/usr/bin/env bash
# A copy of config/ with a broken document must stop the build at the check
# of the documents, before the core library or the program is compiled, with
# a line "FILE:LINE:COLUMN: message" naming the broken file. One build folder
# serves every case: each case breaks one document of a fresh copy.
# Usage: broken_config_build.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
config=$work/config

fail() { echo "FAIL: $*"; exit 1; }

cp -r "$source_dir/config" "$config"
cmake -S "$source_dir" -B "$work/build" -DLUMO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DLUMO_APP_CONFIG="$config/lumo.json" -DLUMO_BUILD_CONFIG="$config/orbitdesk.conf.json" \
  -DLUMO_CAPABILITY_CONFIG="$config/capabilities/lumo-capability.json" \
  -DLUMO_TRAY_ICON="$config/png/tavio_512.png" >/dev/null

# name | document | python expression turning its text into the broken text | expected "FILE:LINE:" | part of the message
cases=(
  "lumo.json syntax|lumo.json|text.replace('\"width\": 1200,', '\"width\": 1200', 1)|lumo.json:10:|"
  "lumo.json wrong type|lumo.json|text.replace('\"width\": 1200,', '\"width\": \"1200\",', 1)|lumo.json:9:|expected a number"
  "capability of the wrong shape|capabilities/lumo-capability.json|'[' + text + ']'|lumo-capability.json:1:|expected a JSON object"
  "capability with a list of the wrong kind|capabilities/lumo-capability.json|text.replace('\"webviews\": [\"lumo\", \"lumo-*\"]', '\"webviews\": \"lumo\"', 1)|lumo-capability.json:4:|webviews"
)

for case in "${cases[@]}"; do
  IFS='|' read -r name document edit place message <<<"$case"
  cp -r "$source_dir/config/." "$config"
  python3 - "$config/$document" "$edit" <<'PY'
import sys
path, edit = sys.argv[1], sys.argv[2]
text = open(path).read()
broken = eval(edit, {"text": text})
assert broken != text, "the edit changed nothing"
open(path, "w").write(broken)
PY
  log=$work/build.log
  if cmake --build "$work/build" --target lumo-orbitdesk -j "$(nproc)" >"$log" 2>&1; then
    fail "$name: the build went through"
  fi
  grep -E "^$config/$document:[0-9]+:[0-9]+: " "$log" >/dev/null || { cat "$log"; fail "$name: no line naming $config/$document"; }
  line=$(grep -E "^$config/$document:[0-9]+:[0-9]+: " "$log" | head -n 1)
  [[ "$line" == *"/$place"* ]] || fail "$name: expected the place $place, got: $line"
  [[ "$line" == *"$message"* ]] || fail "$name: expected \"$message\" in: $line"
  if grep -E "orbitdesk_core\.dir|lumo-orbitdesk\.dir/src/main\.cpp" "$log" >/dev/null; then
    fail "$name: the core library or the program was compiled before the documents were checked"
  fi
  echo "$name: $line"
done
echo PASS
