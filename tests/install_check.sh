#!/bin/bash
# Installs the build into a temporary folder (DESTDIR, prefix /usr) and checks
# what the desktop will find there: the program, a valid desktop entry that
# names it, its icon and its windows' class, the icon at each size of the
# hicolor theme, the software centres' metainfo and the manual page; and
# nothing else (no test program).
# Usage: install_check.sh BUILD_DIR IDENTIFIER PRODUCT_NAME BINARY_NAME WM_CLASS
set -euo pipefail
build=$1 identifier=$2 product=$3 binary=$4 wm_class=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr > /dev/null

program=usr/bin/$binary
entry=usr/share/applications/$identifier.desktop
metainfo=usr/share/metainfo/$identifier.metainfo.xml
manual=usr/share/man/man1/$binary.1.gz
sizes=(48 64 128 256 512)
icons=()
for size in "${sizes[@]}"; do icons+=("usr/share/icons/hicolor/${size}x${size}/apps/$identifier.png"); done

installed=$(cd "$dest" && find . -type f -printf '%P\n' | sort)
expected=$(printf '%s\n' "$program" "$entry" "$metainfo" "$manual" "${icons[@]}" | sort)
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

# Each size folder must hold an image of its own size.
for index in "${!sizes[@]}"; do
  icon=${icons[$index]} want=${sizes[$index]}x${sizes[$index]}
  [ "$(head -c 8 "$dest/$icon" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "$icon is not a PNG image"
  size=$(od -An -tu1 -j16 -N8 "$dest/$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
  [ "$size" = "$want" ] || fail "$icon is $size, not $want"
done
grep -q "<id>$identifier</id>" "$dest/$metainfo" || fail "$metainfo does not name $identifier"
grep -q "<launchable type=\"desktop-id\">$identifier.desktop</launchable>" "$dest/$metainfo" ||
  fail "$metainfo does not name the desktop entry"
echo "installed and checked: $program, $entry, $metainfo, $manual, ${icons[*]}"
