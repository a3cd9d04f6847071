# What `./package.sh deb` installs, and the Debian package made from it with CPack. The version
# is the project's (the root CMakeLists.txt), the one place it is set.
include(GNUInstallDirs)
install(TARGETS lumeto-bridge frameSender previewReader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads packaged rules from /usr/lib/udev/rules.d.
install(FILES tools/udev/70-lumeto-ftdi.rules DESTINATION lib/udev/rules.d)
install(FILES tools/desktop/lumeto-bridge.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES src/app/resources/lumeto-bridge.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumeto-bridge)
set(CPACK_PACKAGE_VENDOR "LumetoNet bridge developers")
set(CPACK_PACKAGE_CONTACT "LumetoNet bridge developers <bridge@lumeto.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Receive Data From LumetoNet: network frames to a USB DMX interface and the 3D preview")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Receives frames of two DMX512 universes from a LumetoNet show player over TCP or UDP and\nsends the newest valid frame every 20 ms to an FTDI-based USB DMX interface and to two\nshared-memory regions that a 3D preview reads. Includes the frameSender and previewReader\ntools for testing a rig.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumeto-bridge_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # Qt 6 Widgets, libftdi1 and the rest, from the binaries
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/tools/debian/postinst ${PROJECT_SOURCE_DIR}/tools/debian/postrm)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)
include(CPack)
