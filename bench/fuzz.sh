#!/usr/bin/env bash
# Runs one fuzz target for a given time, on one core:
#   bench/fuzz.sh tcp|udp|cli|uuid|artnet|sacn|widget|settings|sources|http|strict [SECONDS] [libFuzzer options...]     (default 600 s)
# Builds the clang build with the fuzz targets in build-fuzz/ (AddressSanitizer and
# UndefinedBehaviorSanitizer on) when needed. The seeds in tests/fuzz/corpus/ stay as they are;
# the corpus grows in build-fuzz/corpus/<target>/, inputs that break a rule land in
# build-fuzz/findings/<target>/. Ends with libFuzzer's final statistics (executions, coverage).
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
    tcp) target=tcpMessageFuzz ;;
    udp) target=udpDatagramFuzz ;;
    cli) target=commandLineFuzz ;;
    uuid) target=uuidTextFuzz ;;
    artnet) target=artnetPacketFuzz ;;
    sacn) target=sacnPacketFuzz ;;
    widget) target=widgetAnswerFuzz ;;
    settings) target=settingsFileFuzz ;;
    sources) target=sourceTableFuzz ;;
    http) target=statusRequestFuzz ;;
    strict) target=strictDecoderFuzz ;;
    *) echo "usage: $0 tcp|udp|cli|uuid|artnet|sacn|widget|settings|sources|http|strict [SECONDS] [libFuzzer options...]" >&2; exit 1 ;;
esac
seconds="${2:-600}"
shift $(( $# < 2 ? $# : 2 ))

build=build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFUZZ=ON -DSANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j 2 --target "$target"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1
exec "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" "$corpus" tests/fuzz/corpus/"$target"
