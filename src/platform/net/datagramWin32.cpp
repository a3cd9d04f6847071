#include "platform/net/datagram.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/net/datagramWait.h"
#include "platform/net/winSocket.h"

#include <ws2ipdef.h>

namespace net {

namespace {

bool setOption(SOCKET s, int level, int name, DWORD value)
{
    return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// WSARecvMsg, the one receive that tells a datagram's destination, comes as a pointer.
LPFN_WSARECVMSG receiveMessageOf(SOCKET s)
{
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    if (WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function, &returned,
                 nullptr, nullptr)
        != 0)
        return nullptr;
    return function;
}

}  // namespace

struct DatagramSocket::Impl {
    // The owner's thread only.
    SOCKET socket = INVALID_SOCKET;
    LPFN_WSARECVMSG receiveMessage = nullptr;
};

DatagramSocket::DatagramSocket() : impl_(std::make_unique<Impl>()) {}

DatagramSocket::~DatagramSocket()
{
    close();
}

bool DatagramSocket::open(const Settings& settings, std::string& error)
{
    close();
    if (!win::started()) {
        error = win::errorText(WSASYSNOTREADY);
        return false;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        error = win::errorText(WSAGetLastError());
        return false;
    }
    u_long nonBlocking = 1;
    in_addr multicastFrom{};
    multicastFrom.s_addr = htonl(settings.multicastInterface);
    const sockaddr_in local = socketAddress(settings.localAddress, settings.localPort);
    // IP_PKTINFO tells a datagram's destination: a broadcast one, or one for us alone.
    const bool ready = ::ioctlsocket(s, FIONBIO, &nonBlocking) == 0 && win::ignorePortUnreachable(s)
                       && (!settings.shareAddress || setOption(s, SOL_SOCKET, SO_REUSEADDR, TRUE))
                       && (!settings.broadcast || setOption(s, SOL_SOCKET, SO_BROADCAST, TRUE))
                       && setOption(s, IPPROTO_IP, IP_PKTINFO, TRUE)
                       && (settings.receiveBuffer <= 0
                           || setOption(s, SOL_SOCKET, SO_RCVBUF, static_cast<DWORD>(settings.receiveBuffer)))
                       && (settings.multicastInterface == 0
                           || ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&multicastFrom),
                                           sizeof multicastFrom)
                                  == 0)
                       && (settings.multicastTtl == 0
                           || setOption(s, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<DWORD>(settings.multicastTtl)))
                       && ::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    if (!ready) {
        const int code = WSAGetLastError();
        error = code == WSAEADDRINUSE || code == WSAEACCES ? "Address and port are already in use." : win::errorText(code);
        ::closesocket(s);
        return false;
    }
    impl_->socket = s;
    impl_->receiveMessage = receiveMessageOf(s);
    return true;
}

void DatagramSocket::close()
{
    if (impl_->socket != INVALID_SOCKET)
        ::closesocket(impl_->socket);
    impl_->socket = INVALID_SOCKET;
}

bool DatagramSocket::isOpen() const
{
    return impl_->socket != INVALID_SOCKET;
}

int DatagramSocket::localPort() const
{
    return impl_->socket == INVALID_SOCKET ? 0 : win::boundPort(impl_->socket);
}

int DatagramSocket::receiveBuffer() const
{
    int size = 0;
    int length = sizeof size;
    if (impl_->socket == INVALID_SOCKET
        || ::getsockopt(impl_->socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &length) != 0)
        return 0;
    return size;
}

int DatagramSocket::multicastTtl() const
{
    DWORD ttl = 0;
    int length = sizeof ttl;
    if (impl_->socket == INVALID_SOCKET
        || ::getsockopt(impl_->socket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<char*>(&ttl), &length) != 0)
        return 0;
    return static_cast<int>(ttl);
}

bool DatagramSocket::joinGroup(Ipv4 group, Ipv4 interfaceAddress, std::string& error)
{
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = htonl(group);
    membership.imr_interface.s_addr = htonl(interfaceAddress);
    if (::setsockopt(impl_->socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
                     sizeof membership)
        == 0)
        return true;
    error = win::errorText(WSAGetLastError());
    return false;
}

bool DatagramSocket::sendTo(Ipv4 address, int port, const std::uint8_t* bytes, std::size_t size, std::string& error)
{
    const sockaddr_in to = socketAddress(address, port);
    const int sent = ::sendto(impl_->socket, reinterpret_cast<const char*>(bytes), static_cast<int>(size), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent == static_cast<int>(size))
        return true;
    error = sent < 0 ? win::errorText(WSAGetLastError()) : "the datagram went out cut short";
    return false;
}

std::optional<DatagramSocket::Received> DatagramSocket::receive(std::uint8_t* buffer, std::size_t capacity)
{
    Received received;
    sockaddr_in from{};
    if (impl_->receiveMessage == nullptr) {
        int fromSize = sizeof from;
        const int got = ::recvfrom(impl_->socket, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
        // A datagram longer than the buffer comes cut, with WSAEMSGSIZE.
        if (got < 0 && WSAGetLastError() != WSAEMSGSIZE)
            return std::nullopt;
        received.size = got < 0 ? capacity : static_cast<std::size_t>(got);
    } else {
        WSABUF part{static_cast<ULONG>(capacity), reinterpret_cast<char*>(buffer)};
        alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG message{};
        message.name = reinterpret_cast<sockaddr*>(&from);
        message.namelen = sizeof from;
        message.lpBuffers = &part;
        message.dwBufferCount = 1;
        message.Control = {sizeof control, control};
        DWORD got = 0;
        if (impl_->receiveMessage(impl_->socket, &message, &got, nullptr, nullptr) != 0) {
            // A datagram longer than the buffer fills it, with WSAEMSGSIZE, and no count.
            if (WSAGetLastError() != WSAEMSGSIZE)
                return std::nullopt;
            got = static_cast<DWORD>(capacity);
        }
        received.size = got;
        for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&message); c != nullptr; c = WSA_CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                IN_PKTINFO info{};
                std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
                received.destination = ntohl(info.ipi_addr.s_addr);
            }
    }
    received.source = ntohl(from.sin_addr.s_addr);
    received.sourcePort = ntohs(from.sin_port);
    return received;
}

DatagramWait::Ready DatagramWait::waitForAny(std::span<DatagramSocket* const> sockets, const DatagramSocket& wake,
                                             Clock::time_point deadline)
{
    std::vector<WSAPOLLFD> fds;
    fds.reserve(sockets.size() + 1);
    for (const DatagramSocket* socket : sockets)
        if (socket->isOpen())
            fds.push_back({socket->impl_->socket, POLLRDNORM, 0});
    const std::size_t watched = fds.size();
    if (wake.isOpen())
        fds.push_back({wake.impl_->socket, POLLRDNORM, 0});
    // WSAPoll() waits whole milliseconds: rounded up, so that it never returns before the deadline.
    int timeoutMs = -1;
    if (deadline != Clock::time_point::max()) {
        const auto now = Clock::now();
        const long long ms =
            deadline > now ? std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count() : 0;
        timeoutMs = static_cast<int>(std::min<long long>(ms, INT_MAX));
    }
    Ready ready;
    if (fds.empty()) {  // WSAPoll() refuses an empty set
        std::this_thread::sleep_until(deadline);
        return ready;
    }
    const int got = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    if (got < 0)  // a failure the next call would meet too: not a loop that spins
        std::this_thread::sleep_until(std::min(deadline, Clock::now() + WithoutWake));
    if (got <= 0)
        return ready;  // the deadline, or a failure: the caller looks again
    // An error the system holds for a socket counts as arrived: the next read takes it.
    for (std::size_t i = 0; i < watched; ++i)
        ready.socket = ready.socket || fds[i].revents != 0;
    ready.wake = watched < fds.size() && fds[watched].revents != 0;
    return ready;
}

}  // namespace net
