#!/usr/bin/env bash
# Builds a release for users into dist/.
#   ./package.sh deb       dist/lumeto-bridge_<version>_amd64.deb (Debian 12, with CPack), checked
#                          with lintian and appstreamcli
#   ./package.sh windows   dist/lumeto-bridge-<version>-windows-x64.zip
#   ./package.sh msi       dist/lumeto-bridge-<version>-x64.msi (Windows Installer, with wixl)
# The version is the project's, set once in CMakeLists.txt.
# For the installer's upgrade tests, PACKAGE_VERSION=a.b.c.d makes the msi as that version (the
# programs inside keep their own) and PACKAGE_DIR puts it into that folder instead of dist/.
set -euo pipefail
cd "$(dirname "$0")"

version_of() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }

source tools/installMissing.sh

# What the Windows zip and installer ship, and all that their build compiles.
windows_programs="lumeto-bridge frameSender previewReader"

# The Windows programs and the texts for their users (CRLF, as Notepad and others expect) in
# build-windows/package/lumeto-bridge-<version>/; prints that folder.
stage_windows() {
    local version stage exe
    version=$(version_of build-windows)
    stage=build-windows/package/lumeto-bridge-$version
    rm -rf build-windows/package && mkdir -p "$stage"
    for exe in src/app/lumeto-bridge.exe tools/frameSender/frameSender.exe tools/previewReader.exe; do
        x86_64-w64-mingw32-strip -o "$stage/$(basename "$exe")" "build-windows/$exe"
    done
    sed 's/$/\r/' tools/windows/README.txt > "$stage/README.txt"
    sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
    sed 's/$/\r/' THIRD-PARTY-NOTICES > "$stage/THIRD-PARTY-NOTICES.txt"
    echo "$stage"
}

case "${1:-}" in
deb)
    # dpkg-shlibdeps (dpkg-dev) computes the package's dependencies from the binaries; help2man
    # makes the manual pages; lintian and appstreamcli (appstream) check the package.
    install_missing dpkg-dev file help2man lintian appstream
    # Debian's hardening flags, as dpkg-buildflags gives them to every package: fortified
    # functions, stack protection, and read-only relocations bound at start. CMake reads them on
    # the first configure only, so the package's build folder is configured afresh.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
    export CXXFLAGS LDFLAGS
    rm -f build-package/CMakeCache.txt
    BUILD_DIR=build-package \
        CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DMAN_PAGES=ON -DBRIDGE_TESTS=OFF" ./setup.sh
    version=$(version_of build-package)
    # The newest entries of the changelog and of the AppStream releases are the release being made.
    changelog_version=$(sed -n '1s/^lumeto-bridge (\([^)]*\)).*/\1/p' tools/debian/changelog)
    metainfo_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
        tools/desktop/org.example.lumeto.bridge.metainfo.xml | head -n 1)
    for newest in "tools/debian/changelog:$changelog_version" \
                  "tools/desktop/org.example.lumeto.bridge.metainfo.xml:$metainfo_version"; do
        if [ "${newest#*:}" != "$version" ]; then
            echo "${newest%%:*}: the newest release is ${newest#*:}, the project is $version" >&2
            exit 1
        fi
    done
    deb=dist/lumeto-bridge_${version}_amd64.deb
    rm -f "$deb"
    (cd build-package && cpack)
    # The AppStream data as installed, with the desktop file it launches.
    tree=build-package/package-tree
    rm -rf "$tree" && dpkg-deb -x "$deb" "$tree"
    appstreamcli validate-tree --no-net "$tree"
    # Errors and warnings fail the package; the notes (I:) are shown too.
    lintian --fail-on error,warning --display-info "$deb"
    ls -l "$deb"
    ;;
windows)
    BUILD_TARGETS=$windows_programs ./setup.sh --windows
    version=$(version_of build-windows)
    stage=$(stage_windows)
    zip="$PWD/dist/lumeto-bridge-$version-windows-x64.zip"
    mkdir -p dist && rm -f "$zip"
    (cd "$(dirname "$stage")" && cmake -E tar cf "$zip" --format=zip "$(basename "$stage")")
    ls -l "$zip"
    ;;
msi)
    install_missing wixl
    BUILD_TARGETS=$windows_programs ./setup.sh --windows
    version=${PACKAGE_VERSION:-$(version_of build-windows)}
    stage=$(stage_windows)
    # The installer's own version and product code, from the release's four-field version.
    fields=$(cmake -D "VERSION=$version" -P cmake/msiProduct.cmake)
    read -r msi_version product_code <<< "$fields"
    out=${PACKAGE_DIR:-dist}
    mkdir -p "$out"
    msi="$out/lumeto-bridge-$version-x64.msi"
    rm -f "$msi"
    wixl -a x64 -o "$msi" \
        -D "Version=$version" -D "MsiVersion=$msi_version" -D "ProductCode=$product_code" \
        -D "StageDir=$stage" -D "IconFile=src/app/resources/lumeto-bridge.ico" \
        tools/windows/lumeto-bridge.wxs
    ls -l "$msi"
    ;;
*)
    echo "usage: ./package.sh deb | windows | msi" >&2
    exit 2
    ;;
esac
