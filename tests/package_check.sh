#!/usr/bin/env bash
# The Debian packages as a distribution would judge them, built as the README
# says (Release, tests off) in one build folder:
#  - config/'s package: a Release build that prints no warning; lintian with
#    no error or warning tag but the two the owner settles (no-changelog,
#    no-copyright-file); hardening-check on the packaged program; a valid
#    desktop entry and AppStream metainfo; the icon at each theme size; what
#    the package recommends and a maintainer with an e-mail address;
#  - a second site from a copy of config/ with its own product name,
#    identifier and program name, built in the same folder (only the program
#    is relinked): the same checks, no file in common with the first
#    package, and the running program under the new names (its windows'
#    class, its single-instance name on the session bus, its data folders).
# Needs a display and a session bus: scripts/test.sh runs it under xvfb-run
# and dbus-run-session.
# Usage: package_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$2
jobs=$(nproc)
work=$(mktemp -d)
server_pid=""
program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# wait_for DESCRIPTION COMMAND...: runs COMMAND until it succeeds, for up to
# two minutes (a loaded machine starts a web engine slowly).
wait_for() {
  local what=$1 deadline=$((SECONDS + 120))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up waiting: $what"
    sleep 0.2
  done
}

# build_package CONFIG_DIR DEB: the README's package command, in $build.
build_package() {
  local config=$1 deb=$2 log=$work/build.log
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMO_BUILD_TESTS=OFF \
    -DLUMO_CONFIG_DIR="$config" >/dev/null
  cmake --build "$build" -j "$jobs" >"$log" 2>&1 || { cat "$log"; fail "the Release build failed"; }
  if grep -i "warning" "$log"; then fail "the Release build printed warnings (above)"; fi
  rm -f "$build"/*.deb
  (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
  mv "$build"/*.deb "$deb"
}

png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'
}

# check_package DEB IDENTIFIER BINARY TRAY(true|false): the package as
# Debian's tools judge it; unpacks it into $work/IDENTIFIER.
check_package() {
  local deb=$1 identifier=$2 binary=$3 tray=$4 root=$work/$2
  echo "== $(basename "$deb")"
  lintian "$deb" >"$work/lintian.txt" 2>&1 || true
  cat "$work/lintian.txt"
  if grep -E '^[EW]: ' "$work/lintian.txt" | grep -v -E ': (no-changelog|no-copyright-file)( |$)'; then
    fail "lintian: the tags above"
  fi

  dpkg-deb -x "$deb" "$root"
  hardening-check --nocfprotection "$root/usr/bin/$binary" || fail "hardening-check: $binary"
  # Debian 12's C start files carry no control-flow marking, so no program
  # linked there (/usr/bin/ls neither) shows the marking hardening-check
  # looks for; that the program's own code is compiled with -fcf-protection
  # shows at its entry (in the unstripped build, the package's is stripped).
  objdump --disassemble=main "$build/$binary" | grep -A1 '<main>:' | grep -q endbr64 ||
    fail "$binary is not compiled with -fcf-protection"

  desktop-file-validate "$root/usr/share/applications/$identifier.desktop" || fail "desktop entry"
  appstreamcli validate --no-net "$root/usr/share/metainfo/$identifier.metainfo.xml" || fail "metainfo"
  for size in 48 128 256 512; do
    local icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$identifier.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$icon is $(png_size "$icon")"
  done

  local recommends
  recommends=$(dpkg-deb -f "$deb" Recommends)
  [[ "$recommends" == *xdg-user-dirs* ]] || fail "Recommends: '$recommends' lacks xdg-user-dirs"
  if $tray; then
    [[ "$recommends" == *libayatana-appindicator3-1* ]] || fail "Recommends: '$recommends' lacks the indicator library"
  else
    [[ "$recommends" != *appindicator* ]] || fail "Recommends: '$recommends' names the indicator library, the tray is off"
  fi
  [[ "$(dpkg-deb -f "$deb" Maintainer)" =~ \<[^@\ ]+@[^@\ ]+\>$ ]] || fail "Maintainer has no e-mail address"
}

files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sort; }

# The package of config/.
build_package "$source_dir/config" "$work/first.deb"
check_package "$work/first.deb" com.lumo.a6e1a2f lumo-orbitdesk false

# A second site, from a copy of config/, served by a local server so that
# its page loads. The server is started first: its port goes into lumo.json.
mkdir -p "$work/site"
echo '<!doctype html><title>second site</title><p>second site</p>' >"$work/site/index.html"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
server_pid=$!
wait_for "the local server" grep -q "port [0-9]" "$work/server.log"
port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.log" | head -n 1)

second=$work/second-config
cp -r "$source_dir/config" "$second"
python3 - "$second" "http://127.0.0.1:$port/" <<'PY'
import json, sys
folder, url = sys.argv[1], sys.argv[2]
build_path = f"{folder}/orbitdesk.conf.json"
build = json.load(open(build_path))
build.update(productName="Second Site", identifier="org.example.secondsite", mainBinaryName="second-site")
json.dump(build, open(build_path, "w"), indent=2)
app_path = f"{folder}/lumo.json"
app = json.load(open(app_path))
app["windows"][0]["url"] = url
app["system_tray"]["linux"] = True
json.dump(app, open(app_path, "w"), indent=2)
PY
build_package "$second" "$work/second.deb"
check_package "$work/second.deb" org.example.secondsite second-site true

[ "$(dpkg-deb -f "$work/first.deb" Package)" != "$(dpkg-deb -f "$work/second.deb" Package)" ] ||
  fail "both packages have the same name"
shared=$(comm -12 <(files_of "$work/first.deb") <(files_of "$work/second.deb"))
[ -z "$shared" ] || fail "the packages share files:
$shared"
echo "the two packages share no file"

# The second site's program, as installed, under the new names.
home=$work/home
mkdir -p "$home"
(cd "$home" && exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
   XDG_CACHE_HOME="$home/.cache" "$work/org.example.secondsite/usr/bin/second-site") >"$work/program.log" 2>&1 &
program_pid=$!
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }
wait_for "the single-instance name org.example.secondsite on the session bus" owned org.example.secondsite
wait_for "a window of class second-site" xdotool search --classname '^second-site$'
window=$(xdotool search --classname '^second-site$' | head -n 1)
wm_class=$(xprop -id "$window" WM_CLASS)
[ "$wm_class" = 'WM_CLASS(STRING) = "second-site", "Second-site"' ] || fail "window class: $wm_class"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$work/org.example.secondsite/usr/share/applications/org.example.secondsite.desktop")
[ "$entry_class" = "Second-site" ] || fail "the desktop entry's StartupWMClass is '$entry_class'"
# The web data folder is made with the first window; the last address and
# the window's state are written when the program ends.
[ -d "$home/.config/Second Site" ] || fail "no web data folder named after the product"
kill -TERM "$program_pid"
wait "$program_pid" || fail "the program did not end cleanly on SIGTERM: $(cat "$work/program.log")"
program_pid=""
[ -s "$home/.local/share/org.example.secondsite/last-url.txt" ] || fail "no last address in the data folder"
[ -d "$home/.config/org.example.secondsite" ] || fail "no settings folder named after the identifier"
leftovers=$(find "$home" -iname '*orbitdesk*' -o -name '*com.lumo.a6e1a2f*')
[ -z "$leftovers" ] || fail "the second site used the first one's names: $leftovers"
echo "the second site ran as second-site (class Second-site), org.example.secondsite on the bus; its folders:"
(cd "$home" && find . -maxdepth 3 -type d \( -name org.example.secondsite -o -name 'Second Site' \) | sort)
echo PASS
