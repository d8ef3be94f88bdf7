#!/bin/sh
# Runs one program of the Windows build under Wine, as the tests' emulator. The prefix is the
# one named by WINEPREFIX, else the build's own (TIDEWATCH_WINEPREFIX); it is created on first
# use. Console programs need no display, and the checks run where there is none.
set -eu
export WINEPREFIX="${WINEPREFIX:-${TIDEWATCH_WINEPREFIX:?no Wine prefix given}}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Wine's menu builder would turn the prefix's Start-menu entries into desktop entries in the
# user's home, pointing at a prefix that the tests throw away.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests may start in parallel; one of them sets the prefix up, the others wait for it.
  flock "$WINEPREFIX/.tidewatch-init.lock" sh -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }' >/dev/null 2>&1
fi
exec wine "$@"
