#!/usr/bin/env bash
# Builds, then runs every benchmark against the program and prints the table of figures and goals.
#   ./bench.sh            the full runs (about twenty minutes, the network rows included)
#   ./bench.sh --quick    shorter runs, for a first look
#   ./bench.sh --ftdi-off latency tick   the tick without its USB step ("on FTDI" unchecked)
#   ./bench.sh --windows [...]           the same for the Windows build under Wine (its CPU and
#                                        memory read from Linux), then, in the same run, for the
#                                        Linux build, each table beside the other
#   ./bench.sh --windows-soak [SECONDS]  the hostile-peer soak (default 600 s) of the Windows
#                                        program under Wine, its peers on Linux
#   ./bench.sh --usb [--windows] [--quick]  the USB DMX interfaces named by serial number (a Pro
#                                        widget and an Open cable, emulated; usbDmxBench), with
#                                        --windows first under Wine with the stand-in ftd2xx.dll;
#                                        then, on Linux, replug-to-write (usbReplugBench)
# Extra arguments pick benchmarks: latency, tick, cost, network (sACN and Art-Net with the program
# in a network namespace: needs root, else its rows say they were skipped; the Windows build's
# table skips them), network-features (their latency beside the USB interface's, the timing of
# their sync packets, the CPU of every network feature; likewise), network-schedule (the outputs'
# send schedule beside olad: hand-over and the program's acknowledgement to first packet, 0xDD
# packets a second, two cards, CPU; likewise), flood (Art-Net discovery under
# 5,000 foreign ArtDmx a second, likewise), merge (the merge of both universes from 16 console
# sources on each, per call; in bridgeBench's own process, without the program or its ports),
# status (the status page: the tick and the latency with the page open and 50 API requests a
# second against the same without the server, its requests a second on one core and its memory;
# Linux build only), failover (a main and a backup show player: from the main's last frame to the
# backup's shown in the preview, and from the main's frame again to it shown), consoles (the sACN
# input: a console's change to the preview and to the program's own sACN, the tick with 16
# changing consoles on each universe, 10,000 packets a second from 1,000 CIDs; in the test network
# like network, Linux build only).
# Needs ports 20000-20002 free (merge alone does not).
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--windows-soak" ]; then
    ./setup.sh --windows >/dev/null
    ./setup.sh >/dev/null
    source tools/wineSession.sh
    build/bench/hostileSoakWine build-windows "${2:-600}"
    exit
fi
if [ "${1:-}" = "--usb" ]; then
    shift
    ./setup.sh >/dev/null
    status=0
    if [ "${1:-}" = "--windows" ]; then
        shift
        ./setup.sh --windows >/dev/null
        source tools/wineSession.sh
        echo "== Windows build, under Wine"
        wine build-windows/bench/usbDmxBench.exe "$@" || status=$?
        echo
        echo "== Linux build"
    fi
    umockdev-wrapper build/bench/usbDmxBench "$@" || status=$?
    echo
    umockdev-wrapper build/bench/usbReplugBench "$@" || status=$?
    exit "$status"
fi
if [ "${1:-}" = "--windows" ]; then
    shift
    ./setup.sh --windows >/dev/null
    ./setup.sh >/dev/null
    source tools/wineSession.sh
    # Latency and tick from bridgeBench.exe under Wine; CPU and memory from Linux (wineCostBench),
    # as Wine's own process counters miss most of what a Wine process spends.
    options=() names=()
    for arg in "$@"; do
        case "$arg" in
            latency|tick|cost|network|network-features|network-schedule|flood|merge|status|failover|consoles) names+=("$arg") ;;
            *) options+=("$arg") ;;
        esac
    done
    [ "${#names[@]}" -gt 0 ] || names=(latency tick cost network network-features network-schedule flood merge status failover consoles)
    underWine=() cost=no
    for name in "${names[@]}"; do
        if [ "$name" = cost ]; then cost=yes; else underWine+=("$name"); fi
    done
    echo "== Windows build, under Wine"
    status=0
    if [ "${#underWine[@]}" -gt 0 ]; then
        wine build-windows/bench/bridgeBench.exe "${options[@]}" "${underWine[@]}" || status=$?
    fi
    if [ "$cost" = yes ]; then
        quick=()
        [[ " ${options[*]} " == *" --quick "* ]] && quick=(--quick)
        build/bench/wineCostBench build-windows "${quick[@]}" || status=$?
    fi
    echo
    echo "== Linux build"
    build/bench/bridgeBench "$@" || status=$?
    exit "$status"
fi
./setup.sh >/dev/null
exec build/bench/bridgeBench "$@"
