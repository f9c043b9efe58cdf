#!/usr/bin/env bash
# The install as a user gets it: cmake --install of the build into a fresh
# prefix; one program folder with the programs, the helper, the device file
# and the help pages; the programs linked from bin/ and finding their folder
# through the link; a menu entry that desktop-file-validate accepts, naming
# the installed program and an icon of the hicolor theme in three sizes.
# Usage: install_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=/opt/vxm-test
DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$root/install.log"
top="$root$prefix"
programs="$top/lib/VexmiraMedia"
fail() { echo "FAIL: $*" >&2; exit 1; }

for file in VexmiraMedia VexmiraMediaServer VexmiraMediaRunStatus VexmiraDevices.vxmx help/19.html help/30.html \
            help/24.html; do
  [ -f "$programs/$file" ] || fail "$file is not in the program folder"
done
# Every help context the manager opens has its page.
contexts=$(grep -rhoE "kHelpContext = [0-9]+" "$(dirname "$0")/../../manager" | grep -oE "[0-9]+" | sort -u)
[ -n "$contexts" ] || fail "no help contexts found"
for context in $contexts; do
  [ -f "$programs/help/$context.html" ] || fail "no help page for context $context"
  xmllint --html --noout "$programs/help/$context.html" || fail "help page $context is not well formed"
done
for program in VexmiraMedia VexmiraMediaServer; do
  [ -L "$top/bin/$program" ] || fail "bin/$program is not a link"
  [ "$(readlink -f "$top/bin/$program")" = "$(readlink -f "$programs/$program")" ] || fail "bin/$program links elsewhere"
done
# Through the link, the server finds its own folder (it answers a word without the network).
set +e
"$top/bin/VexmiraMediaServer" is64bit
[ $? -eq 64 ] || fail "the linked server program did not run"
set -e

entry="$top/share/applications/vexmira-media.desktop"
[ -f "$entry" ] || fail "no menu entry"
desktop-file-validate "$entry" || fail "the menu entry is not valid"
grep -qx "Exec=\"$prefix/lib/VexmiraMedia/VexmiraMedia\"" "$entry" || fail "the entry does not name the installed program"
grep -qx "Icon=vexmira-media" "$entry" || fail "the entry names another icon"
for side in 48 128 256; do
  icon="$top/share/icons/hicolor/${side}x${side}/apps/vexmira-media.png"
  [ -f "$icon" ] || fail "no ${side}px icon"
  file "$icon" | grep -q "PNG image data, $side x $side" || fail "the ${side}px icon is not a ${side}x${side} PNG"
done
echo "install: one program folder, links, menu entry and icons as expected"
