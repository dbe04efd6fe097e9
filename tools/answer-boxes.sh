#!/usr/bin/env bash
# Runs a Windows binary in a prefix while pressing Return on every box whose
# caption matches one of the given names, as a person at the screen would.
#   answer-boxes.sh PREFIX 'Caption one|Caption two' EXE ARGS...
set -uo pipefail
here=$(dirname "$0")
prefix=$1 names=$2
shift 2
DISPLAY=$("$here/wine-env.sh" display "$prefix") || exit 1
export DISPLAY
(
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name "^($names)\$" 2>/dev/null); do
      xdotool windowactivate --sync "$id" >/dev/null 2>&1
      xdotool key --clearmodifiers Return >/dev/null 2>&1
    done
    sleep 0.3
  done
) &
answerer=$!
"$here/wine-env.sh" run "$prefix" "$@"
rc=$?
kill "$answerer" 2>/dev/null
wait "$answerer" 2>/dev/null
exit $rc
