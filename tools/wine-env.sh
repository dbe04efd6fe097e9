#!/usr/bin/env bash
# The Wine side of the test run.
#   wine-env.sh setup PREFIX [--arch win32|win64]
#                                   fresh prefix (never ~/.wine) and an Xvfb display for it;
#                                   64-bit unless --arch win32 asks for a 32-bit Windows
#   wine-env.sh arch PREFIX         print the prefix's architecture (win32 or win64)
#   wine-env.sh run PREFIX EXE ARGS run a Windows binary in that prefix; its exit code is ours
#   wine-env.sh cleanup PREFIX      stop the prefix's wineserver and its display
#   wine-env.sh winver PREFIX [VER] print the prefix's Windows version, or set it (win7, win8, ...)
#   wine-env.sh run-winver PREFIX VER EXE ARGS
#                                   run a Windows binary with the prefix set to VER, then set it back
#   wine-env.sh display PREFIX      print the prefix's display (:N), for a script that starts Wine itself
# Every Wine process of a prefix must see the prefix's display: the first one starts the
# prefix's desktop, and a desktop started without a display shows no window for as long
# as the prefix's server lives (a dialog is then never created). A script that starts
# Wine itself exports it first:
#   DISPLAY=$(tools/wine-env.sh display "$prefix") || exit 1; export DISPLAY
set -euo pipefail
cmd=${1:?usage: wine-env.sh setup|run|cleanup|winver|run-winver|display PREFIX ...}
prefix=${2:?prefix folder}
shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono/Gecko prompts; our own difxapi.dll before Wine's built-in stub.
export WINEDLLOVERRIDES="mscoree=;mshtml=;difxapi=n,b"

# A prefix's architecture is fixed when it is made, and Wine refuses to start in it with
# another WINEARCH: every command but setup takes it from the prefix itself.
prefix_arch() { sed -n 's/^#arch=//p' "$prefix/system.reg" 2>/dev/null | head -n 1; }
if [ "$cmd" = setup ]; then
  export WINEARCH=win64
  if [ "${1:-}" = --arch ]; then
    case ${2:-} in
      win32 | win64) WINEARCH=$2 ;;
      *) echo "wine-env.sh setup: --arch takes win32 or win64" >&2; exit 2 ;;
    esac
    shift 2
  fi
else
  arch=$(prefix_arch)
  export WINEARCH=${arch:-win64}
fi

start_display() {
  # Xvfb picks a free display itself, so parallel runs never collide.
  local fifo n
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  echo $! >"$prefix.xvfb.pid"
  read -r n <"$fifo"
  rm -f "$fifo"
  echo ":$n" >"$prefix.display"
}

# The display setup made for the prefix, while its Xvfb lives.
prefix_display() {
  local display
  display=$(cat "$prefix.display" 2>/dev/null) ||
    { echo "wine-env.sh: $prefix has no display (tools/wine-env.sh setup PREFIX makes one)" >&2; return 1; }
  [ -S "/tmp/.X11-unix/X${display#:}" ] ||
    { echo "wine-env.sh: the display $display of $prefix is gone (tools/wine-env.sh setup PREFIX makes a new one)" >&2; return 1; }
  echo "$display"
}
use_display() {
  DISPLAY=$(prefix_display) || exit 1
  export DISPLAY
}

case $cmd in
  setup)
    [ -f "$prefix.xvfb.pid" ] && kill "$(cat "$prefix.xvfb.pid")" 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$prefix.display" "$prefix.xvfb.pid"
    start_display
    use_display
    wineboot -i >/dev/null 2>&1
    wineserver -w
    [ "$(prefix_arch)" = "$WINEARCH" ] || { echo "the new prefix is not $WINEARCH" >&2; exit 1; }
    # Windows has the driver store; a fresh prefix does not.
    mkdir -p "$prefix/drive_c/windows/system32/DriverStore/FileRepository"
    echo "prefix ready: $prefix ($WINEARCH, display $DISPLAY)"
    ;;
  arch)
    echo "$WINEARCH"
    ;;
  display)
    prefix_display
    ;;
  run)
    use_display
    exe=${1:?exe}
    shift
    set +e
    wine "$exe" "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  winver)
    use_display
    if [ $# -gt 0 ]; then wine winecfg /v "$1" >/dev/null 2>&1; fi
    wine winecfg /v 2>/dev/null | tr -d '\r'
    ;;
  run-winver)
    version=${1:?version}
    exe=${2:?exe}
    shift 2
    use_display
    previous=$(wine winecfg /v 2>/dev/null | tr -d '\r')
    # The prefix goes back to what it was however the run ends.
    [ -n "$previous" ] && trap 'wine winecfg /v "$previous" >/dev/null 2>&1' EXIT
    wine winecfg /v "$version" >/dev/null 2>&1
    now=$(wine winecfg /v 2>/dev/null | tr -d '\r')
    if [ "$now" != "$version" ]; then
      echo "prefix reports $now after switching to $version" >&2
      exit 2
    fi
    set +e
    wine "$exe" "$@"
    rc=$?
    set -e
    exit $rc
    ;;
  cleanup)
    wineserver -k 2>/dev/null || true
    [ -f "$prefix.xvfb.pid" ] && kill "$(cat "$prefix.xvfb.pid")" 2>/dev/null || true
    rm -f "$prefix.display" "$prefix.xvfb.pid"
    ;;
  *)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac
