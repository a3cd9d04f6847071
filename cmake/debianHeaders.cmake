# Header-only libraries from Debian's packages as imported targets for both builds. The Windows
# build must not search the rest of /usr/include (glibc's headers would stand in for mingw-w64's),
# so a target's include folder is one of the build's own that holds only a link to the library's
# folder under /usr/include. SYSTEM (as for any imported target): warnings in their headers would
# not be ours.
#   debian_header_library(TARGET HEADER PACKAGE): HEADER as included ("CLI/CLI.hpp"), whose first
#   folder is the one linked; PACKAGE is named when it is missing.
function(debian_header_library target header package)
  string(MAKE_C_IDENTIFIER ${target} id)
  find_file(${id}_HEADER ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${id}_HEADER)
    message(FATAL_ERROR "${header} is missing: install ${package} (./setup.sh does)")
  endif()
  string(REGEX REPLACE "/.*" "" folder ${header})
  set(root ${CMAKE_BINARY_DIR}/headers/${id})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK /usr/include/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
