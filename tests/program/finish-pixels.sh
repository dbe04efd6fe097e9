#!/usr/bin/env bash
# The finish dialog's picture, checked by pixel colour under Wine: for each
# engine status the dialog shows the disc of its own colour and no other.
#   finish-pixels.sh PREFIX PREVIEW_EXE [SHOT_FOLDER]
set -uo pipefail
prefix=$(realpath "$1") preview=$2 shots=${3:-}
export WINEPREFIX=$prefix WINEDEBUG=-all
DISPLAY=$("$(dirname "$0")/../../tools/wine-env.sh" display "$prefix") || exit 1
export DISPLAY
declare -A colour=([1]="#22A03C" [0]="#F08C14" [-1]="#D62828")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
for result in 1 0 -1; do
  wine "$preview" "$result" &
  pid=$!
  id=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tarvo CleanUninstall Utility$' | head -1)
  if [ -z "$id" ]; then
    echo "result $result: no finish dialog appeared"
    fail=1
    kill $pid 2>/dev/null
    continue
  fi
  sleep 1  # let it paint
  shot=$tmp/finish$result.png
  import -window "$id" "$shot"
  [ -n "$shots" ] && cp "$shot" "$shots/finish-dialog-result$result.png"
  pixels=$(convert "$shot" txt:- | tr a-f A-F)
  for r in 1 0 -1; do
    n=$(grep -c "${colour[$r]}" <<<"$pixels")
    if [ "$r" = "$result" ] && [ "$n" -lt 300 ]; then
      echo "result $result: only $n pixels of its colour ${colour[$r]}"
      fail=1
    elif [ "$r" != "$result" ] && [ "$n" -ne 0 ]; then
      echo "result $result: $n pixels of the colour ${colour[$r]} of result $r"
      fail=1
    fi
  done
  grep -q "#F0F0F0" <<<"$pixels" || { echo "result $result: no dialog background"; fail=1; }
  echo "result $result: $(grep -c "${colour[$result]}" <<<"$pixels") pixels of ${colour[$result]}"
  # Finish closes the preview.
  xdotool windowactivate --sync "$id" >/dev/null 2>&1
  xdotool key --clearmodifiers Return
  timeout 20 tail --pid=$pid -f /dev/null || { kill $pid; fail=1; echo "result $result: preview did not close"; }
done
exit $fail
