#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a prefix of its own
# (build-windows/msi-wineprefix, made anew each run): ./package.sh msi's installer installs
# silently into Program Files with its Start menu shortcuts and its entry in the installed
# programs; the installed bridge runs from there, receives a frame from the Linux frameSender and
# shows it in the preview regions (read by the installed previewReader.exe), never loads an
# ftd2xx.dll from its working folder, and ends when its window is closed; a higher version
# replaces it, a lower one is refused, and uninstalling removes everything.
# Runs the bridge on its fixed ports: before it starts the bridge it waits for the program-run turn
# that the tests' runs of the program take (tools/bridgeRunner/programTurn.h) and holds it to the end.
# Makes what it needs (both builds, three installers); .ci/run runs it after ./test.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

fail() {
    echo "msiTest: FAIL: $*" >&2
    exit 1
}
pass() { echo "msiTest: ok: $*"; }

# --- The installers: one a tweak above this release and one a tweak below it, then the release's
# own (last, so that the staged files are the ones it holds: strip stamps the programs anew)
./setup.sh >/dev/null  # the Linux frameSender
./setup.sh --windows >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
IFS=. read -r major minor patch tweak <<< "$version"
[ "$tweak" -gt 0 ] || fail "the test makes a lower version by lowering the tweak of $version"
higher="$major.$minor.$patch.$((tweak + 1))"
lower="$major.$minor.$patch.$((tweak - 1))"
work=build-windows/msi-test
rm -rf "$work" && mkdir -p "$work"
PACKAGE_VERSION=$higher PACKAGE_DIR=$work ./package.sh msi >/dev/null
PACKAGE_VERSION=$lower PACKAGE_DIR=$work ./package.sh msi >/dev/null
./package.sh msi
msi=dist/lumeto-bridge-$version-x64.msi
msi_higher=$work/lumeto-bridge-$higher-x64.msi
msi_lower=$work/lumeto-bridge-$lower-x64.msi
stage=build-windows/package/lumeto-bridge-$version  # what the release's installer holds

# --- A Wine session of its own ---------------------------------------------------------------
export WINE_SESSION_PREFIX="$PWD/build-windows/msi-wineprefix"
WINEPREFIX=$WINE_SESSION_PREFIX wineserver -k >/dev/null 2>&1 || true  # a server left by an aborted run
rm -rf "$WINE_SESSION_PREFIX"
# No menu entries for Linux desktops from the installer's shortcuts (winemenubuilder).
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
source tools/wineSession.sh
[ -n "${wine_session_note:-}" ] && echo "$wine_session_note"

bridge_pid=""
cleanup() {
    [ -n "$bridge_pid" ] && kill "$bridge_pid" 2>/dev/null || true
    wine_session_cleanup
}
trap cleanup EXIT

installed="$WINEPREFIX/drive_c/Program Files/LumetoNet Bridge"
# A per-machine install puts its shortcuts into the Start menu of all users on Windows; Wine's
# installer resolves ProgramMenuFolder to the user's own Start menu even then.
menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcuts=("Receive Data From LumetoNet.lnk" "Receive Data From LumetoNet (sACN).lnk")
files=(lumeto-bridge.exe frameSender.exe previewReader.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)

msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }
# The entries of the installed programs list, as "{ProductCode}|||Name" lines.
entries() { wine uninstaller --list </dev/null 2>/dev/null | tr -d '\r' | grep -F 'LumetoNet Bridge' || true; }
# A value of the product's entry in the installed programs (64-bit registry view).
entry_value() {
    wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v "$2" </dev/null 2>/dev/null |
        tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
msi_version_of() { cmake -D "VERSION=$1" -P cmake/msiProduct.cmake | cut -d' ' -f1; }

# --- Install ---------------------------------------------------------------------------------
msiexec /i "$(winepath -w "$msi")" /qn || fail "msiexec /i $msi exited with $?"
for f in "${files[@]}"; do
    cmp -s "$stage/$f" "$installed/$f" || fail "Program Files/LumetoNet Bridge/$f missing or not the release's"
done
for s in "${shortcuts[@]}"; do
    [ -f "$menu/$s" ] || fail "no Start menu shortcut $s"
done
strings -el "$menu/${shortcuts[1]}" | grep -qx -- '--sacn' || fail "the sACN shortcut does not pass --sacn"
[ "$(entries | wc -l)" -eq 1 ] || fail "installed programs: $(entries)"
code=$(entries | cut -d'|' -f1)
[ "$(entry_value "$code" DisplayVersion)" = "$(msi_version_of "$version")" ] ||
    fail "installed programs show version '$(entry_value "$code" DisplayVersion)'"
[ "$(entry_value "$code" Publisher)" = "The LumetoNet bridge developers" ] || fail "no publisher in the entry"
entry_value "$code" UninstallString | grep -qi msiexec || fail "no uninstall command in the entry"
pass "installs $version into Program Files with ${#shortcuts[@]} shortcuts and one entry ($code)"

# --- The installed bridge --------------------------------------------------------------------
# Started from a working folder that holds the stand-in ftd2xx.dll, which logs to `usb_log` as
# soon as it is loaded: the installed program must not load it (nor is one beside it).
usb_log=$(mktemp -u /tmp/lumeto-msi-usb.XXXXXX)
working_folder=build-windows/tests/d2xx/standIn
[ -f "$working_folder/ftd2xx.dll" ] || fail "no stand-in in $working_folder (build the Windows tests)"
# The program-run turn that the tests' runs of the program take (tools/bridgeRunner/programTurn.h).
exec 8>/tmp/lumeto-bridge-program-test.lock
flock 8
(cd "$working_folder" &&
    FTD2XX_STAND_IN_DEVICES=FTMSI001 FTD2XX_STAND_IN_WRITE_LOG="$(winepath -w "$usb_log")" \
        exec wine "C:\\Program Files\\LumetoNet Bridge\\lumeto-bridge.exe" </dev/null >/dev/null 2>&1) &
bridge_pid=$!
listening=no
for _ in $(seq 300); do  # 30 s
    if (exec 3<>/dev/tcp/127.0.0.1/20000) 2>/dev/null; then listening=yes; break; fi
    kill -0 "$bridge_pid" 2>/dev/null || fail "the installed bridge ended at start-up"
    sleep 0.1
done
[ $listening = yes ] || fail "the installed bridge does not listen on TCP port 20000"
build/tools/frameSender/frameSender --set 1=255,3=16,513=7 >/dev/null || fail "frameSender exited with $?"
shown=no
for _ in $(seq 50); do  # 5 s
    dump=$(wine "C:\\Program Files\\LumetoNet Bridge\\previewReader.exe" --dump </dev/null 2>/dev/null | tr -d '\r' || true)
    if grep -q '^   1-  16: 255   0  16   0 ' <<< "$dump" && grep -q '^ 513- 528:   7   0 ' <<< "$dump"; then
        shown=yes
        break
    fi
    sleep 0.1
done
[ $shown = yes ] || fail "the frame is not in the preview regions: $dump"
wine taskkill /IM lumeto-bridge.exe </dev/null >/dev/null 2>&1 || true
for _ in $(seq 200); do kill -0 "$bridge_pid" 2>/dev/null || break; sleep 0.1; done  # 20 s
kill -0 "$bridge_pid" 2>/dev/null && fail "the installed bridge did not end when its window was closed"
status=0
wait "$bridge_pid" || status=$?
bridge_pid=""
[ $status -eq 0 ] || fail "the installed bridge exited with $status"
exec 8>&-
[ ! -e "$usb_log" ] || { rm -f "$usb_log"; fail "the bridge loaded ftd2xx.dll from its working folder"; }
pass "the installed bridge shows a frame from frameSender in the preview regions and exits with 0 when closed"

# --- Upgrade and downgrade -------------------------------------------------------------------
msiexec /i "$(winepath -w "$msi_higher")" /qn || fail "installing $higher over $version exited with $?"
[ "$(entries | wc -l)" -eq 1 ] || fail "after the upgrade the installed programs show: $(entries)"
code_higher=$(entries | cut -d'|' -f1)
[ "$code_higher" != "$code" ] && [ "$(entry_value "$code_higher" DisplayVersion)" = "$(msi_version_of "$higher")" ] ||
    fail "the entry after the upgrade is $code_higher, version $(entry_value "$code_higher" DisplayVersion)"
for f in "${files[@]}"; do [ -f "$installed/$f" ] || fail "$f missing after the upgrade"; done
pass "$higher replaces $version: one entry"

status=0
msiexec /i "$(winepath -w "$msi_lower")" /qn || status=$?
[ $status -ne 0 ] || fail "installing $lower over $higher succeeded"
[ "$(entries)" = "$code_higher|||LumetoNet Bridge" ] || fail "after the refused downgrade: $(entries)"
for f in "${files[@]}"; do [ -f "$installed/$f" ] || fail "$f missing after the refused downgrade"; done
pass "$lower is refused over $higher (exit status $status: msiexec's 1603 in 8 bits), the entry stays"

# --- Uninstall -------------------------------------------------------------------------------
msiexec /x "$code_higher" /qn || fail "msiexec /x exited with $?"
[ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed")"
for s in "${shortcuts[@]}"; do [ ! -e "$menu/$s" ] || fail "shortcut $s left behind"; done
[ -z "$(entries)" ] || fail "the installed programs still show: $(entries)"
pass "msiexec /x removes the files, the folder, the shortcuts and the entry"

echo "msiTest: took $((SECONDS - started)) s"
echo "msiTest: 5 passed, 0 failed"
