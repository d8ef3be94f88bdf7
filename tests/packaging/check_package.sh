#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it the way a distribution would:
# the menu entry, the AppStream metadata and the manual pages with their own validators, the
# package with lintian, then installs it, starts the installed meter on a virtual X display with
# a window manager, waits for its window, ends it and removes the package again.
#
#   tests/packaging/check_package.sh [build directory]    (default: build-package)
#
# Installing needs root or sudo without a password; without either, the check ends before the
# install with a skip (exit status 77). It removes the package again only if it installed it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-package}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

step() { echo "--- $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

work="$(mktemp -d)"
installed_by_us=0
pids=()
cleanup() {
  local status=$?
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$installed_by_us" -eq 1 ]; then
    echo "--- removing the package"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y tidewatch >/dev/null || status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls `command...` until it succeeds or `seconds` have passed.
wait_for() {  # <seconds> <what> <command...>
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "$what did not happen within ${seconds}s"
    fi
    sleep 0.1
  done
}

# True once process <pid> has ended: gone, or a zombie that only waits to be reaped.
ended() {
  [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

step "release build with Debian's hardening flags in $build, and cpack"
deb="$("$root/scripts/package" "$build" | tail -n1)"
[ -f "$deb" ] || fail "no package built"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
echo "$deb"

step "package fields"
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Depends
[ "$(dpkg-deb -f "$deb" Package)" = tidewatch ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
# dpkg-shlibdeps must have found the libraries the meter links against, under the package
# names of this release (Debian 13 calls Qt's core library libqt6core6t64, Debian 12 libqt6core6):
# each library's package is the one that holds it on this machine.
depends="$(dpkg-deb -f "$deb" Depends)"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/tidewatch >"$work/tidewatch"
needed="$(readelf -d -W "$work/tidewatch" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
for library in libc.so.6 libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6; do
  grep -qxF "$library" <<<"$needed" ||
    fail "/usr/bin/tidewatch does not link against $library"
  owner="$( (dpkg-query -S "*/$multiarch/$library" 2>/dev/null || true) | sed -n '1s/:.*//p')"
  [ -n "$owner" ] || fail "no package of this machine holds $library"
  grep -qE "(^|, )$owner( |,|$)" <<<"$depends" || fail "Depends lacks $owner ($library): $depends"
  echo "$library: $owner"
done

step "package contents"
contents="$work/contents"
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sed 's# \./# /#' >"$contents"
app_id=io.github.tidewatch.Tidewatch
expected=(
  "-rwxr-xr-x root/root /usr/bin/tidewatch"
  "-rwxr-xr-x root/root /usr/bin/tidewatch-ifdump"
  "-rw-r--r-- root/root /usr/share/applications/$app_id.desktop"
  "-rw-r--r-- root/root /usr/share/metainfo/$app_id.metainfo.xml"
  "-rw-r--r-- root/root /usr/share/icons/hicolor/scalable/apps/tidewatch.svg"
  "-rw-r--r-- root/root /usr/share/man/man1/tidewatch.1.gz"
  "-rw-r--r-- root/root /usr/share/man/man1/tidewatch-ifdump.1.gz"
  "-rw-r--r-- root/root /usr/share/doc/tidewatch/copyright"
  "-rw-r--r-- root/root /usr/share/doc/tidewatch/changelog.gz"
)
for size in 16 32 48 256; do
  expected+=("-rw-r--r-- root/root /usr/share/icons/hicolor/${size}x${size}/apps/tidewatch.png")
done
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" "$contents" || fail "package lacks: $entry"
done
if grep -v '^d' "$contents" | grep -vxF -f <(printf '%s\n' "${expected[@]}"); then
  fail "package holds files beyond the ones above"
fi
if grep '^d' "$contents" | grep -v '^drwxr-xr-x root/root '; then
  fail "directory modes"
fi

tree="$work/tree"
dpkg-deb -x "$deb" "$tree"
for size in 16 32 48 256; do
  python3 - "$tree/usr/share/icons/hicolor/${size}x${size}/apps/tidewatch.png" \
    "$size" <<'EOF' || fail "icon of ${size}x${size}"
import struct, sys
data = open(sys.argv[1], "rb").read()
size = int(sys.argv[2])
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
assert (width, height) == (size, size), f"{width}x{height}"
assert kind == 6 and depth == 8, "not 8-bit RGBA"
EOF
done
for program in tidewatch tidewatch-ifdump; do
  sections="$(readelf -S -W "$tree/usr/bin/$program")"
  if grep -qE '\.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then
    fail "$program is not fully stripped"
  fi
done

step "the copyright file states LICENSE"
python3 - "$tree/usr/share/doc/tidewatch/copyright" "$root/LICENSE" <<'EOF' ||
import re, sys
copyright, license = (open(name, encoding="utf-8").read() for name in sys.argv[1:])
holder, terms = re.fullmatch(r"MIT License\n\nCopyright \(c\) (.+?)\n\n(.*?)\n*", license,
                             re.S).groups()
assert re.search(rf"(?m)^Files: \*\nCopyright: {re.escape(holder)}\nLicense: MIT$", copyright), \
    "the Files paragraph's copyright"
stated = copyright.split("\n\nLicense: MIT\n", 1)[1].rstrip("\n").split("\n")
assert all(line.startswith(" ") for line in stated), "unindented licence lines"
stated = "\n".join("" if line == " ." else line[1:] for line in stated)
assert stated == terms, "the licence terms differ from LICENSE"
EOF
  fail "copyright file"

step "desktop-file-validate"
desktop="$tree/usr/share/applications/$app_id.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
echo "no errors, warnings or hints"
grep -qx 'Exec=tidewatch' "$desktop" || fail "Exec"
grep -qx 'Icon=tidewatch' "$desktop" || fail "Icon"

step "appstreamcli validate --no-net"
metainfo="$tree/usr/share/metainfo/$app_id.metainfo.xml"
# The developer block is the <developer> element of AppStream 1.0 (Debian 13), which deprecates
# <developer_name>; AppStream 0.16 (Debian 12) predates the element and calls it an unknown tag,
# which is the one remark accepted there. Any other error, warning or info fails, as do pedantic
# remarks other than the capitals of the reverse-DNS id.
appstream_version="$(appstreamcli --version | sed -n 's/^AppStream version: //p')"
accepted='^P cid-contains-uppercase-letter '
if dpkg --compare-versions "$appstream_version" lt 1.0; then
  accepted="$accepted|^I unknown-tag developer\$"
fi
# Runs appstreamcli and fails on a remark not accepted above. Its remarks read
# "<level>: <id>[:<line>]: <tag> [<detail>]", taken here as "<level> <tag> [<detail>]".
appstream_remarks() {  # <appstreamcli arguments...>
  local out status=0 remarks
  out="$(appstreamcli "$@" 2>&1)" || status=$?
  echo "$out"
  [ "$status" -eq 0 ] || fail "appstreamcli $1 (status $status)"
  remarks="$(awk '/^ *[EWIP]: / { $2 = ""; sub(":", ""); print }' <<<"$out" | tr -s ' ' |
    { grep -vE "$accepted" || true; })"
  [ -z "$remarks" ] || fail "appstreamcli $1 (AppStream $appstream_version): $remarks"
}
appstream_remarks validate --no-net --pedantic --explain "$metainfo"
# The installed tree as a whole: the metadata together with the menu entry it launches.
appstream_remarks validate-tree --no-net --pedantic "$tree"
python3 - "$metainfo" "$app_id" "$version" <<'EOF' || fail "metainfo"
import sys, xml.etree.ElementTree as ET
path, app_id, version = sys.argv[1:]
component = ET.parse(path).getroot()
assert component.findtext("id") == app_id, "component id"
launchable = component.find("launchable[@type='desktop-id']")
assert launchable is not None and launchable.text == app_id + ".desktop", "launchable"
newest = component.find("releases/release")
assert newest is not None and newest.get("version") == version, \
    f"newest release {newest.get('version') if newest is not None else None}, project {version}"
image = component.findtext("screenshots/screenshot/image")
assert image and image.startswith("https://") and image.endswith("/docs/screenshot.png"), image
EOF

step "changelog"
zcat "$tree/usr/share/doc/tidewatch/changelog.gz" >"$work/changelog"
changelog_version="$(dpkg-parsechangelog -l "$work/changelog" -S Version)"
[ "$changelog_version" = "$version" ] || fail "changelog is at $changelog_version, not $version"

step "manual pages"
for page in tidewatch tidewatch-ifdump; do
  gz="$tree/usr/share/man/man1/$page.1.gz"
  zcat "$gz" >"$work/$page.1"
  out="$(groff -man -ww -z "$work/$page.1" 2>&1)"
  [ -z "$out" ] || fail "groff warns about $page.1: $out"
  lexgrog "$gz" || fail "lexgrog finds no NAME section in $page.1"
  out="$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)"
  [ -z "$out" ] || fail "man warns about $page.1: $out"
done
# Justified lines may hold two spaces between words; the phrases are looked for in single ones.
page="$(MANWIDTH=200 man -l "$tree/usr/share/man/man1/tidewatch.1.gz" 2>/dev/null | tr -s ' ')"
# The two periods as the window's timers take them, from the header that holds them.
period_ms() {  # <name>
  sed -nE "s/.*milliseconds $1\{([0-9]+)\};.*/\1/p" "$root/src/stats/meter_periods.h"
}
refresh_ms="$(period_ms kRefreshPeriod)"
meter_ms="$(period_ms kMeterPeriod)"
[ -n "$refresh_ms" ] && [ -n "$meter_ms" ] || fail "src/stats/meter_periods.h gives no periods"
for phrase in "$refresh_ms ms" "$meter_ms ms" "KB/sec" "Mbps" "no options" "reads and writes no files" \
  "task bar" "window list"; do
  grep -qF "$phrase" <<<"$page" || fail "tidewatch(1) does not mention \"$phrase\""
done

step "lintian"
lintian_out="$work/lintian"
# Status 1 means tags at the failing level; errors in the package show as E: lines.
lintian_status=0
lintian --display-level '>=pedantic' --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 ||
  lintian_status=$?
if [ "$lintian_status" -gt 1 ]; then
  cat "$lintian_out"
  fail "lintian did not run (status $lintian_status)"
fi
grep -v 'running with root privileges' "$lintian_out" || true
if grep -q '^E: ' "$lintian_out"; then
  fail "lintian reports errors"
fi
echo "lintian: no errors"

step "install"
if [ -n "$sudo" ] && ! sudo -n true 2>/dev/null; then
  echo "SKIP: needs root, or sudo without a password"
  exit 77
fi
if dpkg-query -W -f='${Status}' tidewatch 2>/dev/null | grep -q "install ok installed"; then
  fail "tidewatch is installed already; remove it first, this check removes it afterwards"
fi
cp "$deb" "$work/"
install_status=0
(cd "$work" && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y \
  "./$(basename "$deb")" >/dev/null) || install_status=$?
# A failed install may still have unpacked the package; whatever of it is on the system now
# came from this install, since it was not there before.
state="$(dpkg-query -W -f='${db:Status-Status}' tidewatch 2>/dev/null || true)"
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  installed_by_us=1
fi
[ "$install_status" -eq 0 ] || fail "apt-get install of the package failed ($install_status)"
[ -x /usr/bin/tidewatch ] || fail "/usr/bin/tidewatch is missing after the install"
man -w tidewatch >/dev/null || fail "man does not find tidewatch(1) after the install"

step "start the installed meter on a virtual display"
# Xvfb picks a free display itself and writes its number once it accepts clients.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {display_fd}>&-
wait_for 20 "Xvfb start" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
echo "display $DISPLAY"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 "openbox start" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# A fresh environment, as from a menu: nothing of this shell's Qt or build settings.
env -i DISPLAY="$DISPLAY" HOME="$work" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work" \
  /usr/bin/tidewatch >"$work/tidewatch.log" 2>&1 &
meter=$!
pids+=("$meter")
if ! window="$(timeout 20 xdotool search --sync --onlyvisible --pid "$meter" | head -n1)" ||
   [ -z "$window" ]; then
  cat "$work/tidewatch.log"
  fail "no visible window of /usr/bin/tidewatch (pid $meter) within 20s"
fi
echo "window $window: $(xdotool getwindowgeometry "$window" | tr '\n' ' ')"
# The window carries the program icon, so a task bar shows the same picture as the menu.
xprop -id "$window" _NET_WM_ICON | grep -q '_NET_WM_ICON(CARDINAL) = ' ||
  fail "the window has no icon (_NET_WM_ICON)"
if ended "$meter"; then
  fail "the meter ended on its own"
fi

step "end the meter"
kill "$meter"
wait_for 10 "the meter's end" ended "$meter"
wait "$meter" 2>/dev/null || true
echo "ended"

step "remove"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y tidewatch >/dev/null
installed_by_us=0
[ ! -e /usr/bin/tidewatch ] || fail "/usr/bin/tidewatch is still there after the removal"
echo "package check passed"
