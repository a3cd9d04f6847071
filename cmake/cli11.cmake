# CLI11, the command-line parser (Debian's libcli11-dev, header-only), as the target CLI11::CLI11
# for both builds. The Windows build must not search the rest of /usr/include (glibc's headers
# would stand in for mingw-w64's), so the target's include folder is one of the build's own that
# holds only a link to the system's CLI folder. SYSTEM (as for any imported target): warnings in
# CLI11's headers would not be ours; CLI11 2.1 has none with -Wall -Wextra on g++, mingw-w64 g++
# or clang.
find_file(CLI11_HEADER CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT CLI11_HEADER)
  message(FATAL_ERROR "CLI11 is missing: install libcli11-dev (./setup.sh does)")
endif()
get_filename_component(cli11Folder ${CLI11_HEADER} DIRECTORY)
set(cli11Root ${CMAKE_BINARY_DIR}/cli11)
file(MAKE_DIRECTORY ${cli11Root})
file(CREATE_LINK ${cli11Folder} ${cli11Root}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11Root})
