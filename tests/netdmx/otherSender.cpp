#include "otherSender.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "inNamespace.h"
#include "netdmx/artnetPacket.h"
#include "netdmx/sacnPacket.h"

namespace netdmxTest {

using namespace std::chrono_literals;

OtherSender::~OtherSender() { stop(); }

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
        for (int round = 0; !stop_ && round < 200; ++round) {
            artnetSequence = netdmx::NextArtDmxSequence(artnetSequence);
            for (const std::uint16_t universe : settings.universes) {
                if (sacn) {
                    header.universe = universe;
                    header.sequence = static_cast<std::uint8_t>(round);
                    send(netdmx::EncodeSacnData(header, levels));
                } else {
                    send(netdmx::EncodeArtDmx(levels, universe, artnetSequence, 0));
                }
            }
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

}  // namespace netdmxTest
