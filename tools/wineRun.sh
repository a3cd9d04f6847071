#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest: wineRun.sh PROGRAM [ARGUMENTS...], with the
# Wine program in $WINE. Now and then (a few times in a thousand starts here) Wine ends a program
# before it runs a line of its own: no output at all, within milliseconds. Such a start is tried
# once more, and says so on standard error; a run that printed anything counts as it came out.
set -u
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
    "${WINE:-wine}" "$@" >"$output" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$output" ] || [ "$attempt" -eq 2 ]; then
        break
    fi
    echo "wineRun.sh: Wine ended $1 with status $status before it printed anything; starting it once more" >&2
done
cat "$output"
exit "$status"
