#!/bin/bash
# Installs the build into a temporary folder (DESTDIR, prefix /usr) and checks
# what the desktop will find there: the program, a valid desktop entry that
# names it, its icon and its windows' class, and the icon in the hicolor
# theme; and nothing else (no test program).
# Usage: install_check.sh BUILD_DIR IDENTIFIER PRODUCT_NAME BINARY_NAME WM_CLASS
set -euo pipefail
build=$1 identifier=$2 product=$3 binary=$4 wm_class=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr > /dev/null

program=usr/bin/$binary
entry=usr/share/applications/$identifier.desktop
icon=usr/share/icons/hicolor/512x512/apps/$identifier.png

installed=$(cd "$dest" && find . -type f -printf '%P\n' | sort)
expected=$(printf '%s\n' "$program" "$entry" "$icon" | sort)
[ "$installed" = "$expected" ] || fail "installed files:
$installed
expected:
$expected"
[ -x "$dest/$program" ] || fail "$program is not executable"

desktop-file-validate "$dest/$entry" || fail "$entry does not validate"
value() { sed -n "s/^$1=//p" "$dest/$entry"; }
for check in "Name=$product" "Exec=/usr/bin/$binary" "Icon=$identifier" "StartupWMClass=$wm_class"; do
  key=${check%%=*}
  [ "$(value "$key")" = "${check#*=}" ] || fail "$entry: $key is '$(value "$key")', expected '${check#*=}'"
done

# The size folder must be the image's own size.
size=$(od -An -tu1 -j16 -N8 "$dest/$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
[ "$(head -c 8 "$dest/$icon" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "$icon is not a PNG image"
[ "$size" = "512x512" ] || fail "$icon is $size, not 512x512"
echo "installed and checked: $program, $entry, $icon"
