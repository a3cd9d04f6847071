#!/usr/bin/env bash
# Builds a release for users into dist/.
#   ./package.sh deb       dist/lumeto-bridge_<version>_amd64.deb (Debian 12, with CPack)
#   ./package.sh windows   dist/lumeto-bridge-<version>-windows-x64.zip
# The version is the project's, set once in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p dist

version_of() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

case "${1:-}" in
deb)
    # dpkg-shlibdeps (dpkg-dev) computes the package's dependencies from the binaries.
    if ! command -v dpkg-shlibdeps >/dev/null; then
        sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends dpkg-dev file
    fi
    BUILD_DIR=build-package CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr" ./setup.sh
    (cd build-package && cpack)
    ls -l dist/lumeto-bridge_"$(version_of build-package)"_amd64.deb
    ;;
windows)
    ./setup.sh --windows
    version=$(version_of build-windows)
    stage=build-windows/package/lumeto-bridge-$version
    rm -rf build-windows/package && mkdir -p "$stage"
    for exe in src/app/lumeto-bridge.exe tools/frameSender/frameSender.exe tools/previewReader.exe; do
        x86_64-w64-mingw32-strip -o "$stage/$(basename "$exe")" "build-windows/$exe"
    done
    sed 's/$/\r/' tools/windows/README.txt > "$stage/README.txt"
    zip="$PWD/dist/lumeto-bridge-$version-windows-x64.zip"
    rm -f "$zip"
    (cd build-windows/package && cmake -E tar cf "$zip" --format=zip "lumeto-bridge-$version")
    ls -l "$zip"
    ;;
*)
    echo "usage: ./package.sh deb | windows" >&2
    exit 2
    ;;
esac
