// GET /api/status of a status page on loopback, on a connection of its own: the document, or
// null when no whole answer came.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/loopbackPeer.h"

inline nlohmann::json GetApiStatus(int httpPort)
{
    loopback::TcpPeer peer(httpPort, 2000);
    const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(httpPort) +
                                "\r\nConnection: close\r\n\r\n";
    if (!peer.send(request.data(), request.size()))
        return nullptr;
    std::string answer;
    char chunk[4096];
    for (int got = 0; (got = peer.receive(chunk, sizeof chunk, 3000)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    const std::size_t body = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 200 ", 0) != 0 || body == std::string::npos)
        return nullptr;
    return nlohmann::json::parse(answer.substr(body + 4), nullptr, false);
}
