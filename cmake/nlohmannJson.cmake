# nlohmann's JSON for Modern C++ (Debian's nlohmann-json3-dev 3.11, header-only), as the target
# nlohmann_json::nlohmann_json for both builds: the status API's JSON.
include(cmake/debianHeaders.cmake)
debian_header_library(nlohmann_json::nlohmann_json nlohmann/json.hpp nlohmann-json3-dev)
