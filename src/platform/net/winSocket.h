// Helpers for Winsock code: the backends of this folder, the host lookup, and our tools and
// tests on Windows. Not part of any interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mswsock.h>

#include "platform/net/socketCalls.h"  // after the system headers
#include "platform/net/socketTiming.h"

namespace net::win {

// Winsock is started once per process, on first use, and stays started until the process ends.
inline bool started()
{
    static const bool ok = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

// The system's text for a Winsock or Win32 error code, without the trailing line break.
inline std::string errorText(int error)
{
    char buffer[256] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "Socket error " + std::to_string(error) + "." : text;
}

// The reason shown when a listening socket cannot be bound or listen: the same text as on
// other systems for a port in use.
inline std::string bindErrorText(int error)
{
    if (error == WSAEADDRINUSE || error == WSAEACCES)
        return "Could not bind socket. Address and port are already in use.";
    return errorText(error);
}

inline int boundPort(SOCKET s)
{
    sockaddr_in bound{};
    int size = sizeof bound;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        return 0;
    return ntohs(bound.sin_port);
}

// Windows fails the next receive or send on a UDP socket with WSAECONNRESET after an earlier
// datagram of it met a closed port (an ICMP "port unreachable"): one datagram to a peer whose
// port is closed would break the next. Switch that report off.
inline bool ignorePortUnreachable(SOCKET s)
{
    BOOL report = FALSE;
    DWORD returned = 0;
    return WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) == 0;
}

// A manual-reset event object: network events of a socket (WSAEventSelect), or a stop that
// another thread signals so that a wait on it returns.
class Event {
public:
    Event() : handle_(WSACreateEvent()) {}
    ~Event()
    {
        if (handle_ != WSA_INVALID_EVENT)
            WSACloseEvent(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    bool valid() const { return handle_ != WSA_INVALID_EVENT; }
    WSAEVENT handle() const { return handle_; }
    void signal() const { WSASetEvent(handle_); }

private:
    WSAEVENT handle_;
};

// Waits until the socket's network event or the stop event is signalled, or `timeoutMs` passes
// (negative: no limit of the caller's), but never longer than SocketRetryMs: a network event can
// be lost, so no caller may rely on one coming, and each tries its call again after any wait.
// False when the stop event was signalled (it wins a tie) or the wait failed.
inline bool waitForSocket(SOCKET s, const Event& socketEvent, const Event& stop, int timeoutMs)
{
    const WSAEVENT events[2] = {stop.handle(), socketEvent.handle()};
    const int waitMs = timeoutMs < 0 ? SocketRetryMs : std::min(timeoutMs, SocketRetryMs);
    const DWORD result = WSAWaitForMultipleEvents(2, events, FALSE, static_cast<DWORD>(waitMs), FALSE);
    if (result == WSA_WAIT_TIMEOUT)
        return true;
    if (result != WSA_WAIT_EVENT_0 + 1)
        return false;
    // Clears the socket's recorded network events and its event object.
    WSANETWORKEVENTS happened{};
    WSAEnumNetworkEvents(s, socketEvent.handle(), &happened);
    return true;
}

}  // namespace net::win
