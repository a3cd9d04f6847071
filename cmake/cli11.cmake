# CLI11, the command-line parser (Debian's libcli11-dev, header-only), as the target CLI11::CLI11
# for both builds. CLI11 2.1 has no warnings with -Wall -Wextra on g++, mingw-w64 g++ or clang.
include(cmake/debianHeaders.cmake)
debian_header_library(CLI11::CLI11 CLI/CLI.hpp libcli11-dev)
