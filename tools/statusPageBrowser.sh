#!/usr/bin/env bash
# The status page in a real browser (Debian's chromium, headless) against the real program:
#   tools/statusPageBrowser.sh check BRIDGE FRAMESENDER   the page shows the levels of a frame
#                                                        that frameSender sent within a second
#                                                        (the test statusPageBrowserTest runs it)
#   tools/statusPagePicture.sh                           docs/status-page.png, as a phone shows it
#   tools/statusPageBrowser.sh picture BRIDGE FRAMESENDER FILE
# The bridge runs on its own ports with --http 20080 on loopback, its settings in a folder of its
# own; exit 77 while another program holds one of them. Chromium runs without its sandbox only as root, where it will not start with it.
set -euo pipefail
mode=$1 bridge=$2 sender=$3
port=20080
work=$(mktemp -d "${TMPDIR:-/tmp}/lumeto-browser-XXXXXX")
pid=
finish() {
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# Another copy of the program (another test's, say) on the frames' port or the page's would take
# the frame: skipped then (exit 77), as the other tests of the program's own ports are.
for taken in 20000 "$port"; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$taken") 2>/dev/null; then
        echo "TCP port $taken is in use; this needs the program's own ports" >&2
        exit 77
    fi
done

browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
    echo "chromium is missing (./setup.sh installs it)" >&2
    exit 1
fi
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars)
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)

XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$bridge" --http "$port" > "$work/bridge.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -q "Status page: http" "$work/bridge.log" && break
    sleep 0.1
done
grep -q "Status page: http" "$work/bridge.log" || { cat "$work/bridge.log" >&2; exit 1; }
url="http://127.0.0.1:$port/"

case "$mode" in
check)
    "$sender" --tcp --timeout 5000 --set 1=255,2=77,512=3,513=200,1024=9 > "$work/sent.log"
    # A second of the page's own time: it reads the status four times in it.
    timeout 60 "$browser" "${flags[@]}" --virtual-time-budget=1000 --dump-dom "$url" > "$work/page.html" 2> "$work/browser.log" || {
        cat "$work/browser.log" >&2; exit 1; }
    failed=0
    for cell in u1c1:255 u1c2:77 u1c3:0 u1c512:3 u2c1:200 u2c512:9; do
        id=${cell%%:*} level=${cell#*:}
        if ! grep -Eq "<div id=\"$id\"[^>]*>$level</div>" "$work/page.html"; then
            echo "the page does not show $level in ${id}" >&2
            failed=1
        fi
    done
    grep -q "TCP 127.0.0.1" "$work/page.html" || { echo "the page does not show the show player" >&2; failed=1; }
    [ "$failed" = 0 ] || { grep -o '<div id="u1c[12]"[^<]*</div>' "$work/page.html" | head -3 >&2; exit 1; }
    echo "the page shows the frame's levels and its show player"
    ;;
picture)
    out=$4
    # A frame as a show might have it: a chase of levels over universe 1, a few channels of 2.
    levels=$(for c in $(seq 1 96); do printf '%d=%d,' "$c" $(( (c * 37) % 256 )); done)
    "$sender" --tcp --timeout 5000 --set "${levels}513=255,514=128,515=40,600=90" > "$work/sent.log"
    timeout 60 "$browser" "${flags[@]}" --virtual-time-budget=1500 --window-size=412,1500 \
        --screenshot="$work/page.png" "$url" 2> "$work/browser.log" || { cat "$work/browser.log" >&2; exit 1; }
    cp "$work/page.png" "$out"
    echo "$out written"
    ;;
*)
    echo "usage: $0 check|picture BRIDGE FRAMESENDER [FILE]" >&2
    exit 2
    ;;
esac
