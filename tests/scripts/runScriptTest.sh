#!/usr/bin/env bash
# run.sh hands the bridge the options it was given, as they were given (spaces kept), for the
# Linux program and, after --windows, for the Windows one under Wine, and ends as it ends. The
# real script runs in a folder laid out as the clone is, where the set-up, the Wine session, Wine
# and the programs are stand-ins that write down what they were given.
#   runScriptTest.sh SOURCE_DIR
set -euo pipefail
source_dir=${1:?the source folder}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp "$source_dir/run.sh" "$tree/"
mkdir -p "$tree/tools" "$tree/build/src/app" "$tree/build-windows/src/app" "$tree/bin"
printf '#!/bin/sh\n' >"$tree/setup.sh"          # builds nothing
: >"$tree/tools/wineSession.sh"                  # starts no session
# Each stand-in writes its name and its arguments, one a line, and ends with code 3.
for program in build/src/app/lumeto-bridge bin/wine; do
    printf '#!/bin/sh\nfor a in "$0" "$@"; do printf "%%s\\n" "$a"; done >"%s/given"\nexit 3\n' "$tree" \
        >"$tree/$program"
done
chmod +x "$tree/setup.sh" "$tree/build/src/app/lumeto-bridge" "$tree/bin/wine"

passed=0
failed=0
# check EXPECTED-LINES ARGUMENTS...: run.sh with ARGUMENTS ends with the program's code 3, and
# the program was given EXPECTED-LINES.
check() {
    local expected=$1
    shift
    rm -f "$tree/given"
    local code=0
    PATH="$tree/bin:$PATH" QT_QPA_PLATFORM=offscreen "$tree/run.sh" "$@" >/dev/null || code=$?
    local given
    given=$(sed "s|^$tree/||" "$tree/given" 2>/dev/null || true)
    if [ "$code" = 3 ] && [ "$given" = "$expected" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED: ./run.sh %s\n  ended with %s; the program was given:\n%s\n  expected:\n%s\n' \
            "$*" "$code" "$given" "$expected"
    fi
}

check 'build/src/app/lumeto-bridge'
check $'build/src/app/lumeto-bridge\n--sacn\n--interface\nlo' --sacn --interface lo
check $'build/src/app/lumeto-bridge\n--settings\n/shows/the tour.ini' --settings '/shows/the tour.ini'
check $'bin/wine\nbuild-windows/src/app/lumeto-bridge.exe' --windows
check $'bin/wine\nbuild-windows/src/app/lumeto-bridge.exe\n--artnet\n--interface\nEthernet 2' \
    --windows --artnet --interface 'Ethernet 2'

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
