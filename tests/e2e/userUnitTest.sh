#!/usr/bin/env bash
# The systemd user unit of the Debian package as systemd runs it: its lines as systemd-analyze
# reads them, then its ExecStart with its Environment and nothing of a desktop session (no
# DISPLAY, no WAYLAND_DISPLAY, no DBus), its status page from the settings file as the docs say.
# The page answers, and SIGTERM (systemctl stop) ends the bridge with exit code 0, which the
# unit's Restart=on-failure leaves stopped.
#   tests/e2e/userUnitTest.sh SOURCES BRIDGE
# Exit 77 while another program holds the bridge's frame port or the page's.
set -euo pipefail
sources=$1 bridge=$2
unit=$sources/tools/systemd/lumeto-bridge.service
port=20080
work=$(mktemp -d "${TMPDIR:-/tmp}/lumeto-unit-XXXXXX")
pid=
finish() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "$*" >&2
    [ -f "$work/journal" ] && sed 's/^/  bridge: /' "$work/journal" >&2
    exit 1
}

for taken in 20000 "$port"; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$taken") 2>/dev/null; then
        echo "TCP port $taken is in use; this needs the program's own ports" >&2
        exit 77
    fi
done

program=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$program" = /usr/bin/lumeto-bridge ] || fail "ExecStart is '$program', not the packaged program"
mapfile -t environment < <(sed -n 's/^Environment=//p' "$unit")
mkdir -m 700 "$work/run"
# The build's program in the packaged one's place; the manual page is not installed here.
if command -v systemd-analyze >/dev/null; then
    sed "s|^ExecStart=.*|ExecStart=$bridge|" "$unit" > "$work/lumeto-bridge.service"
    said=$(XDG_RUNTIME_DIR=$work/run systemd-analyze --user verify --man=no "$work/lumeto-bridge.service" 2>&1) ||
        fail "systemd-analyze refuses the unit: $said"
    [ -z "$said" ] || fail "systemd-analyze says of the unit: $said"
fi

mkdir -p "$work/config/lumeto-bridge"
printf '[outputs]\nhttp = %s\n' "$port" > "$work/config/lumeto-bridge/outputs.ini"
env -i HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" PATH=/usr/bin:/bin \
    "${environment[@]}" "$bridge" < /dev/null > "$work/journal" 2>&1 &
pid=$!
for _ in $(seq 100); do
    grep -q "Status page: http://127.0.0.1:$port/" "$work/journal" && break
    kill -0 "$pid" 2>/dev/null || fail "the bridge ended at its start"
    sleep 0.1
done
grep -q "Status page: http://127.0.0.1:$port/" "$work/journal" || fail "the bridge does not say where its page is"
answer=$(curl -s -m 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/status") || true
[ "$answer" = 200 ] || fail "GET /api/status answered '$answer'"

kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 0 ] || fail "SIGTERM ended the bridge with exit code $code"
echo "the unit's bridge starts without a screen, serves its page and stops with exit code 0"
