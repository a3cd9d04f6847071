# What `./package.sh deb` installs, and the Debian package made from it with CPack. The version
# is the project's (the root CMakeLists.txt), the one place it is set.
include(GNUInstallDirs)
install(TARGETS lumeto-bridge frameSender previewReader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' identification (.comment) serves nobody who runs the programs; Debian's own
# packages leave it out too (dh_strip).
install(CODE "
  foreach(program lumeto-bridge frameSender previewReader)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
# udev reads packaged rules from /usr/lib/udev/rules.d.
install(FILES tools/udev/70-lumeto-ftdi.rules DESTINATION lib/udev/rules.d)
install(FILES tools/desktop/lumeto-bridge.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The user unit that starts the bridge without a screen (systemctl --user enable --now lumeto-bridge).
install(FILES tools/systemd/lumeto-bridge.service DESTINATION lib/systemd/user)
# Software centres list the program from its AppStream data; its launchable is the desktop file.
install(FILES tools/desktop/org.example.lumeto.bridge.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES src/app/resources/lumeto-bridge.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

# Documentation as Debian wants it: the copyright in the machine-readable format, and files that
# are read rarely (the changelog, manual pages) compressed with gzip -9n (no name or time stamp
# inside, so the same text always gives the same bytes).
set(PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lumeto-bridge)
install(FILES tools/debian/copyright DESTINATION ${PACKAGE_DOC_DIR})

# Installs `source` (a file of the sources or one made by a custom command of this folder)
# compressed as `name`.gz into `destination`.
function(install_gzipped source name destination)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/package/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/package
      COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${source} ${compressed}
      DEPENDS ${source} VERBATIM)
  add_custom_target(package_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
install_gzipped(${PROJECT_SOURCE_DIR}/tools/debian/changelog changelog ${PACKAGE_DOC_DIR})
include(cmake/manPages.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumeto-bridge)
set(CPACK_PACKAGE_VENDOR "The LumetoNet bridge developers")
set(CPACK_PACKAGE_CONTACT "The LumetoNet bridge developers <bridge@lumeto.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LumetoNet frames to a USB DMX interface and a 3D preview")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Receive Data From LumetoNet receives frames of two DMX512 universes from a\n"
    "LumetoNet show player over TCP or UDP and sends the newest valid frame every\n"
    "20 ms to an FTDI-based USB DMX interface and to two shared-memory regions that\n"
    "a 3D preview reads. Includes the frameSender and previewReader tools for\n"
    "testing a rig.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumeto.example.org/bridge")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # lumeto-bridge_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)   # Qt 6 Widgets, libftdi1 and the rest, from the binaries
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/tools/debian/postinst ${PROJECT_SOURCE_DIR}/tools/debian/postrm)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)
include(CPack)
