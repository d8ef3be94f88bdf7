#!/bin/sh
# Runs a window test of the Windows build under Wine with the null display driver: windows are
# made, laid out and sent messages and nothing is shown, so the tests need no X server. The
# prefix (TIDEWATCH_WINDOW_WINEPREFIX) is the tests' own, made on first use, with the window's
# font from Debian's fonts-wine.
set -eu
export WINEPREFIX="${TIDEWATCH_WINDOW_WINEPREFIX:?no Wine prefix given}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop entries in the user's home from Wine's menu builder.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.tidewatch-null-display" ]; then
  mkdir -p "$WINEPREFIX"
  # Tests may start in parallel; one of them sets the prefix up, the others wait for it.
  flock "$WINEPREFIX/.tidewatch-init.lock" sh -c '
    [ -f "$WINEPREFIX/.tidewatch-null-display" ] && exit 0
    wineboot -i && wineserver -w &&
      wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f &&
      wineserver -w || exit 1
    if [ -d /usr/share/wine/fonts ]; then
      cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    touch "$WINEPREFIX/.tidewatch-null-display"' >/dev/null 2>&1
fi
exec wine "$@"
