# Sourced by run.sh and test.sh for the Windows build: a display (Xvfb when there is none), a
# 64-bit Wine prefix inside build-windows/, and one persistent wineserver for the whole session.
# Ends what it started when the calling shell exits.

# WINE_SESSION_PREFIX names another prefix (the installer test keeps one of its own).
export WINEPREFIX="${WINE_SESSION_PREFIX:-$PWD/build-windows/wineprefix}"
export WINEDEBUG=-all
export WINEARCH=win64

wine_session_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${wine_session_xvfb:-}" ] && kill "$wine_session_xvfb" 2>/dev/null || true
}
trap wine_session_cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # The first display number that no X server uses.
    n=90
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    wine_session_xvfb=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    wine_session_note="No display found: Windows programs run on Xvfb display :$n."
fi

# A new prefix without Wine's offer to install Mono and Gecko, which nothing here needs.
# wineboot leaves its own server running for a moment: wait for it to end before starting ours.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}mscoree,mshtml=" wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# A persistent server spares every test Wine's start-up. Its output goes to /dev/null: it would
# otherwise hold the caller's pipes open after the run.
# A server that runs already (another session's) serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Xvfb runs no window manager, and Wine waits 2 s for one whenever it hides a managed window
# (every message box that closes): windows that Wine frames itself spare that wait. Run in every
# session, it also starts Wine's services here, where they hold none of the callers' pipes open
# (a test listing its cases would otherwise wait for them).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
