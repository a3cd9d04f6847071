// A plain HTTP/1.0 GET to a server on the loopback of a test namespace (olad's web server on
// port 9090 answers only there). A socket made in the namespace and a few lines here spare the
// tests a client program such as curl, one more dependency run in the namespace.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace netdmxTest {

// The body of the answer to GET `path` from 127.0.0.1:`port` in namespace `ns`, when the status
// is 200 and the whole answer came within `timeout`; else nullopt and the reason.
std::optional<std::string> httpGet(const std::string& ns, std::uint16_t port, const std::string& path,
                                   std::chrono::milliseconds timeout, std::string& error);

}  // namespace netdmxTest
