#!/usr/bin/env bash
# The demo's former name; scripts/demo.sh does the job.
exec "$(dirname "$0")/demo.sh" "$@"
