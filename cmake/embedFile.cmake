# embed_file(<input> <header> <name>): writes the bytes of <input> as
# `inline constexpr unsigned char <name>[]` into <header>, at configure time; a change of the
# input configures again.
function(embed_file input header name)
  file(READ "${input}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(CONFIGURE OUTPUT "${header}"
       CONTENT "// Generated from ${input}; do not edit.\n#pragma once\ninline constexpr unsigned char ${name}[] = {${bytes}};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
endfunction()
