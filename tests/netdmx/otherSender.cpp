/*
 * Plays two other parties on a test network: a sender of DMX and an Art-Net node that answers
 * polls. Both open and set up their UDP socket on the caller's thread, where a failure can still
 * be returned, then hand the descriptor to a thread of their own. From then on thread and caller
 * share only atomic flags and a counter. Stopping sets a flag and joins, so it waits for the round
 * in progress. Both loops also run out by themselves after about 20 s.
 */
#include "otherSender.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "artDmxBytes.h"
#include "artnetReplyBytes.h"
#include "inNamespace.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"
#include "sacnSlots.h"

namespace netdmxTest {

using namespace std::chrono_literals;

OtherSender::~OtherSender() { stop(); }

// Needs stop() or end() before a second start, even when the loop has run out: assigning to a
// std::thread that is still joinable terminates the program.
bool OtherSender::start(const OtherSenderSettings& settings, std::string& error)
{
    const int fd = socketInNamespace(settings.ns, AF_INET, SOCK_DGRAM, 0, error);
    if (fd < 0)
        return false;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    in_addr interface{};
    inet_pton(AF_INET, settings.from.c_str(), &interface);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    const bool sacn = settings.protocol == Protocol::Sacn;
    to.sin_port = htons(sacn ? netdmx::SacnPort : netdmx::ArtNetPort);
    inet_pton(AF_INET, settings.destination.c_str(), &to.sin_addr);
    stop_ = false;
    terminate_ = false;
    // The settings are copied, as the caller's may be gone while the thread runs. The flags are
    // reached through `this`, so the object must outlive the thread; the joining destructor sees
    // to that.
    thread_ = std::thread([fd, to, settings, sacn, this] {
        const Socket socket{fd};
        netdmx::Levels levels;
        levels.fill(settings.level);
        netdmx::SacnDataHeader header;
        header.cid = settings.cid;
        header.sourceName = "Other sender of the tests";
        header.priority = settings.priority;
        std::uint8_t artnetSequence = 0;
        const auto send = [&](const auto& packet) {
            sendto(socket.fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        };
        netdmx::Levels priorities{};
        // Channels past the end of the list keep priority 0. The list must not be longer than
        // Levels, since the copy checks no bound.
        std::copy(settings.channelPriorities.begin(), settings.channelPriorities.end(), priorities.begin());
        const auto cut = [&](const auto& packet) {
            return WithSacnSlots(Bytes(packet.begin(), packet.end()), settings.slots);
        };
        std::uint8_t sequence = 0;
        for (int round = 0; !stop_ && round < 200; ++round) {
            // Read once a round, so that the three closing copies all carry the flag even when
            // end() is called midway through a round.
            const bool last = terminate_;
            artnetSequence = netdmx::NextArtDmxSequence(artnetSequence);
            for (int copy = 0; copy < (last ? 3 : 1); ++copy) {
                for (const std::uint16_t universe : settings.universes) {
                    if (!sacn) {
                        send(ArtDmxOfLength(levels, universe, settings.slots));
                        continue;
                    }
                    header.universe = universe;
                    header.streamTerminated = last;
                    header.sequence = sequence;
                    send(cut(netdmx::EncodeSacnData(header, levels)));
                    if (!settings.channelPriorities.empty() && !last) {
                        // Levels take the even numbers and priorities the odd one after: 0 and 1,
                        // then 2 and 3, and after 254 and 255 it is 0 again.
                        header.sequence = static_cast<std::uint8_t>(sequence + 1);
                        send(cut(netdmx::EncodeSacnData(header, priorities, netdmx::SacnPrioritiesStartCode)));
                    }
                }
                sequence = static_cast<std::uint8_t>(sequence + 2);
            }
            if (last)
                return;
            std::this_thread::sleep_for(100ms);
        }
    });
    return true;
}

void OtherSender::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

// The thread sees the flag at its next round, up to about 100 ms later. If its 200 rounds are
// already over, no ending is sent.
void OtherSender::end()
{
    terminate_ = true;
    if (thread_.joinable())
        thread_.join();
}

UnicastNode::~UnicastNode() { stop(); }

bool UnicastNode::start(const LinkEnd& end, std::string& error)
{
    const int fd = socketInNamespace(end.ns, AF_INET, SOCK_DGRAM, 0, error);
    if (fd < 0)
        return false;
    // On every address of its interface alone: broadcast polls arrive, and those of the other link do not.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, end.interface.c_str(), static_cast<socklen_t>(end.interface.size()));
    // Without a timeout, recvfrom would block on a quiet network and stop() would wait in join for
    // a packet that may not come.
    const timeval wait{0, 100'000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(netdmx::ArtNetPort);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        error = "cannot bind port 6454 on " + end.interface;
        close(fd);
        return false;
    }
    in_addr own{};
    inet_pton(AF_INET, end.address.c_str(), &own);
    const std::uint32_t ip = ntohl(own.s_addr);
    Bytes reply = ReplyBytes()
                      .ip(static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                          static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip))
                      .shortName({'U', 'n', 'i', 'c', 'a', 's', 't', ' ', 'n', 'o', 'd', 'e', 0})
                      .ports(1, {{0x80, 0}})
                      .bytes;
    reply[14] = 0x36;  // Port 6454, low byte first
    reply[15] = 0x19;
    stop_ = false;
    thread_ = std::thread([fd, reply, this] {
        const Socket socket{fd};
        std::uint8_t buffer[1024];
        for (const auto until = std::chrono::steady_clock::now() + 20s; !stop_ && std::chrono::steady_clock::now() < until;) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // A timeout returns -1, which the length test turns away before any byte of the buffer
            // is looked at.
            const ssize_t n = recvfrom(socket.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // An ArtPoll: the ID and OpCode 0x2000, low byte first.
            if (n < 14 || !std::equal(ArtNetId.begin(), ArtNetId.end(), buffer) || buffer[8] != 0x00 || buffer[9] != 0x20)
                continue;
            // The reply goes to the poller's address but to Art-Net's port, whatever port the poll
            // came from.
            from.sin_port = htons(netdmx::ArtNetPort);
            sendto(socket.fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            // Counted after the send, so a test that sees the count rise knows the reply was
            // already handed to the socket. A restart does not set it back to 0.
            ++answered_;
        }
    });
    return true;
}

void UnicastNode::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

}  // namespace netdmxTest
