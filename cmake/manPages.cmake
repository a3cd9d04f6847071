# The programs' manual pages, made by help2man from each program's --help (and the bridge's
# --version) with the sections of tools/man/*.h2m, so that they cannot drift from the options.
# Included by packaging.cmake, whose install_gzipped() installs them. The Debian package needs
# them (./package.sh deb configures with MAN_PAGES=ON); other builds make them when help2man is
# there and leave them out otherwise.
option(MAN_PAGES "Fail without help2man instead of leaving the manual pages out" OFF)
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  if(MAN_PAGES)
    message(FATAL_ERROR "The manual pages need help2man (apt-get install help2man)")
  endif()
  message(STATUS "help2man not found: the manual pages are left out")
  return()
endif()

# The pages carry the date of the release, the newest entry of the changelog, not the day of the
# build: the same sources give the same pages.
set(changelog ${PROJECT_SOURCE_DIR}/tools/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} release_line REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" release_date "${release_line}")
execute_process(COMMAND date -u -d "${release_date}" +%s
                OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# `program`'s page, with the NAME line's `summary` and the sections of the include files given
# after it (in tools/man). frameSender and previewReader have no --version: the project's
# version stands for theirs.
function(add_manual_page program summary)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
  set(includes "")
  set(include_files "")
  foreach(name IN LISTS ARGN)
    list(APPEND includes --include ${PROJECT_SOURCE_DIR}/tools/man/${name})
    list(APPEND include_files ${PROJECT_SOURCE_DIR}/tools/man/${name})
  endforeach()
  set(version "")
  if(NOT program STREQUAL "lumeto-bridge")
    set(version "--version-string=${program} ${PROJECT_VERSION}")
  endif()
  # help2man runs the program through helpText.sh, which lays its text out the way help2man reads.
  set(help_text ${PROJECT_SOURCE_DIR}/tools/man/helpText.sh)
  add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${release_epoch}
              ${HELP2MAN} --no-info --section=1 "--name=${summary}"
              "--source=lumeto-bridge ${PROJECT_VERSION}" ${version} ${includes} --output=${page}
              "'${help_text}' '$<TARGET_FILE:${program}>'"
      DEPENDS ${program} ${help_text} ${include_files}
      COMMENT "Manual page ${program}(1)"
      VERBATIM)
  install_gzipped(${page} ${program}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

add_manual_page(lumeto-bridge
    "receive LumetoNet frames and drive a USB DMX interface, a 3D preview and network DMX"
    lumeto-bridge.h2m previewRegions.h2m)
add_manual_page(frameSender
    "send test frames to the LumetoNet bridge and check its acknowledgements"
    frameSender.h2m)
add_manual_page(previewReader
    "show the channel levels that the LumetoNet bridge writes for the 3D preview"
    previewReader.h2m previewRegions.h2m)
