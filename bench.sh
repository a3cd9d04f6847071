#!/usr/bin/env bash
# Builds, then runs every benchmark against the program and prints the table of figures and goals.
#   ./bench.sh            the full runs (about five minutes)
#   ./bench.sh --quick    shorter runs, for a first look
#   ./bench.sh --ftdi-off latency tick   the tick without its USB step ("on FTDI" unchecked)
# Extra arguments pick benchmarks: latency, tick, cost. Needs ports 20000-20002 free.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh >/dev/null
exec build/bench/bridgeBench "$@"
