#!/usr/bin/env bash
# tarvo-sim-run's command line: --help explains every option the parser accepts, and a
# bad command line names what is wrong with it (the value given, the option unknown) and
# ends with 2 before any machine is loaded.
#   sim_run_options.sh TARVO_SIM_RUN SimRunMain.cpp DESCRIPTION
set -uo pipefail
run=${1:?tarvo-sim-run} source=${2:?SimRunMain.cpp} desc=${3:?description}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$run" --help 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "--help ended with $rc"
options=$(grep -o 'a == "-[-a-z]*"' "$source" | cut -d'"' -f2 | sort -u)
[ -n "$options" ] || fail "no options found in $source"
for option in $options; do
  grep -qE "^  ([-a-z]+, )?$option([ ,]|$)" <<<"$help" || fail "--help does not explain $option"
done
"$run" -h 2>&1 | cmp -s - <(echo "$help") || fail "-h differs from --help"

# the arguments after "--out FOLDER" | the message's words
cases=(
  "--consent maybe $desc|--consent takes ok or cancel, not \"maybe\""
  "--restart later $desc|--restart takes yes or no, not \"later\""
  "$desc --restart|--restart needs a value (yes or no)"
  "$desc --out|--out needs a value"
  "--frob $desc|unknown option \"--frob\""
  "$desc $desc|one description only"
  "--document /no/such/CONFIG.XML $desc|cannot read \"/no/such/CONFIG.XML\""
  "/no/such/machine.txt|cannot read \"/no/such/machine.txt\""
)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for c in "${cases[@]}"; do
  args=${c%%|*} expected=${c#*|}
  # shellcheck disable=SC2086  # the arguments split as a shell would split them
  output=$("$run" --out "$out" $args 2>&1)
  rc=$?
  [ $rc -eq 2 ] || fail "$args: ended with $rc, not 2"
  grep -qF "tarvo-sim-run: $expected" <<<"$output" || fail "$args: no \"$expected\" in: $output"
  ! grep -q '^Machine:' <<<"$output" || fail "$args: ran the machine"
done
[ $failures -eq 0 ] && echo "PASS: sim-run options"
exit $((failures > 0))
