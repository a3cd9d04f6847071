#include "httpGet.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

#include "inNamespace.h"

namespace netdmxTest {

std::optional<std::string> httpGet(const std::string& ns, std::uint16_t port, const std::string& path,
                                   std::chrono::milliseconds timeout, std::string& error)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const Socket socket{socketInNamespace(ns, AF_INET, SOCK_STREAM, 0, error)};
    if (socket.fd < 0)
        return std::nullopt;
    // Each connect, send and receive gives up after the whole timeout at most; the loop below
    // ends at the deadline.
    const timeval wait{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    setsockopt(socket.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (connect(socket.fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        send(socket.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        error = "127.0.0.1:" + std::to_string(port) + " in " + ns + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string answer;
    char buffer[16384];
    for (ssize_t n = 0; (n = recv(socket.fd, buffer, sizeof buffer, 0)) != 0;) {
        if (n < 0 || std::chrono::steady_clock::now() > deadline) {
            error = "no whole answer from 127.0.0.1:" + std::to_string(port) + " in " + ns + " in time";
            return std::nullopt;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12 || answer.compare(9, 3, "200") != 0 ||
        bodyAt == std::string::npos) {
        error = "unexpected answer from 127.0.0.1:" + std::to_string(port) + ": " + answer.substr(0, answer.find("\r\n"));
        return std::nullopt;
    }
    return answer.substr(bodyAt + 4);
}

}  // namespace netdmxTest
