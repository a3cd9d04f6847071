#!/usr/bin/env bash
# Builds, then runs every benchmark against the program and prints the table of figures and goals.
#   ./bench.sh            the full runs (about five minutes)
#   ./bench.sh --quick    shorter runs, for a first look
#   ./bench.sh --ftdi-off latency tick   the tick without its USB step ("on FTDI" unchecked)
#   ./bench.sh --windows [...]           the same for the Windows build under Wine, then, in the
#                                        same run, for the Linux build, each table beside the other
#   ./bench.sh --windows-soak [SECONDS]  the hostile-peer soak (default 60 s) of the Windows
#                                        program under Wine, its peers on Linux
# Extra arguments pick benchmarks: latency, tick, cost. Needs ports 20000-20002 free.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--windows-soak" ]; then
    ./setup.sh --windows >/dev/null
    ./setup.sh >/dev/null
    source tools/wineSession.sh
    build/bench/hostileSoakWine build-windows "${2:-60}"
    exit
fi
if [ "${1:-}" = "--windows" ]; then
    shift
    ./setup.sh --windows >/dev/null
    ./setup.sh >/dev/null
    source tools/wineSession.sh
    echo "== Windows build, under Wine"
    status=0
    wine build-windows/bench/bridgeBench.exe "$@" || status=$?
    echo
    echo "== Linux build"
    build/bench/bridgeBench "$@" || status=$?
    exit "$status"
fi
./setup.sh >/dev/null
exec build/bench/bridgeBench "$@"
