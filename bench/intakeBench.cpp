// Intake benchmark: acknowledgement round trips and acknowledged frames per second of the TCP
// and UDP receivers, on loopback, next to bare blocking echo servers of the same shape.
// Prints its figures; asserts nothing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/mainUnit.h"
#include "intake/udpStamp.h"
#include "platform/sys/localTime.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FrameBytes = 1025;
constexpr int TcpMessages = 20000;  // per scenario, split between the senders
constexpr int UdpMessages = 10000;
constexpr int Senders = 10;

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int boundSocket(int type, int port, bool anyAddress)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a = loopbackAddress(port);
    if (anyAddress)
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

int portOf(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
}

int freePort(int type)
{
    const int fd = boundSocket(type, 0, true);
    const int port = portOf(fd);
    ::close(fd);
    return port;
}

bool receiveAll(int fd, void* buffer, size_t count)
{
    return ::recv(fd, buffer, count, MSG_WAITALL) == static_cast<ssize_t>(count);
}

std::vector<std::uint8_t> fullFrame()
{
    std::vector<std::uint8_t> frame(FrameBytes);
    std::uint8_t sum = 0;
    for (int i = 0; i < FrameBytes - 1; ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 13);
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    frame[FrameBytes - 1] = sum;
    return frame;
}

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
    double perSecond = 0;
};

Figures summarise(std::vector<double>& roundTripsUs, double seconds)
{
    std::sort(roundTripsUs.begin(), roundTripsUs.end());
    Figures f;
    if (roundTripsUs.empty())
        return f;
    f.medianUs = roundTripsUs[roundTripsUs.size() / 2];
    f.p99Us = roundTripsUs[std::min(roundTripsUs.size() - 1, roundTripsUs.size() * 99 / 100)];
    f.perSecond = static_cast<double>(roundTripsUs.size()) / seconds;
    return f;
}

// `senders` threads, each with its own connection, send `total` messages between them, each
// waiting for the one-byte acknowledgement before the next.
Figures tcpRun(int port, int senders, int total)
{
    std::vector<std::vector<double>> perSender(static_cast<size_t>(senders));
    std::vector<int> fds;
    for (int s = 0; s < senders; ++s) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in a = loopbackAddress(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fds.push_back(fd);
    }
    std::vector<std::uint8_t> message(4 + FrameBytes);
    const std::int32_t n = FrameBytes;
    std::memcpy(message.data(), &n, 4);  // little-endian host
    const auto frame = fullFrame();
    std::copy(frame.begin(), frame.end(), message.begin() + 4);

    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            auto& times = perSender[static_cast<size_t>(s)];
            for (int i = 0; i < total / senders; ++i) {
                const auto t0 = Clock::now();
                std::uint8_t ack = 0;
                if (::send(fds[static_cast<size_t>(s)], message.data(), message.size(), MSG_NOSIGNAL)
                        != static_cast<ssize_t>(message.size())
                    || ::recv(fds[static_cast<size_t>(s)], &ack, 1, 0) != 1 || ack != frame.back()) {
                    std::fprintf(stderr, "TCP exchange failed\n");
                    std::exit(1);
                }
                times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
        });
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (int fd : fds)
        ::close(fd);
    std::vector<double> all;
    for (auto& times : perSender)
        all.insert(all.end(), times.begin(), times.end());
    return summarise(all, seconds);
}

// One sender whose socket is bound to the reply port, so that acknowledgements come back to it.
Figures udpRun(int serverPort, int replyFd, std::int64_t firstStamp, int total)
{
    std::vector<std::uint8_t> datagram = fullFrame();
    datagram.resize(FrameBytes + StampBytes);
    const sockaddr_in to = loopbackAddress(serverPort);
    std::vector<double> times;
    const auto start = Clock::now();
    for (int i = 0; i < total; ++i) {
        const std::int64_t stamp = firstStamp + i;
        std::memcpy(datagram.data() + FrameBytes, &stamp, StampBytes);
        const auto t0 = Clock::now();
        ::sendto(replyFd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd p{replyFd, POLLIN, 0};
        std::uint8_t ack[16];
        if (::poll(&p, 1, 2000) != 1 || ::recv(replyFd, ack, sizeof ack, 0) != 8
            || std::memcmp(ack, &stamp, 8) != 0) {
            std::fprintf(stderr, "UDP exchange failed at %d\n", i);
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return summarise(times, seconds);
}

// Bare blocking TCP echo of the same shape: an accepting thread, a thread per connection that
// reads the length and the frame and sends back the frame's last byte.
class BareTcpEcho {
public:
    BareTcpEcho() : listenFd_(boundSocket(SOCK_STREAM, 0, true))
    {
        ::listen(listenFd_, 5);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = ::accept(listenFd_, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::lock_guard held(lock_);
                workers_.emplace_back([fd] {
                    std::int32_t n = 0;
                    std::vector<std::uint8_t> frame;
                    while (receiveAll(fd, &n, 4) && n > 0) {
                        frame.resize(static_cast<size_t>(n));
                        if (!receiveAll(fd, frame.data(), frame.size()))
                            break;
                        ::send(fd, &frame.back(), 1, MSG_NOSIGNAL);
                    }
                    ::close(fd);
                });
            }
        });
    }
    ~BareTcpEcho()
    {
        ::shutdown(listenFd_, SHUT_RDWR);
        acceptor_.join();
        ::close(listenFd_);
        for (auto& w : workers_)
            w.join();
    }
    int port() const { return portOf(listenFd_); }

private:
    int listenFd_;
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
};

// Bare blocking UDP echo: sends the last 8 bytes of each datagram to the reply port.
class BareUdpEcho {
public:
    explicit BareUdpEcho(int replyPort) : fd_(boundSocket(SOCK_DGRAM, 0, true)), replyFd_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        thread_ = std::thread([this, replyPort] {
            std::vector<std::uint8_t> buffer(65536);
            for (;;) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                               reinterpret_cast<sockaddr*>(&from), &size);
                if (got < 8)
                    return;  // the stop datagram
                from.sin_port = htons(static_cast<uint16_t>(replyPort));
                ::sendto(replyFd_, buffer.data() + got - 8, 8, 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
            }
        });
    }
    ~BareUdpEcho()
    {
        const sockaddr_in self = loopbackAddress(port());
        ::sendto(replyFd_, "", 0, 0, reinterpret_cast<const sockaddr*>(&self), sizeof self);
        thread_.join();
        ::close(fd_);
        ::close(replyFd_);
    }
    int port() const { return portOf(fd_); }

private:
    int fd_;
    int replyFd_;
    std::thread thread_;
};

void printRow(const char* name, const Figures& ours, const Figures& bare)
{
    std::printf("%-22s %9.1f %9.1f %9.0f | %9.1f %9.1f %9.0f | %6.2fx %6.2fx %6.2fx\n", name,
                ours.medianUs, ours.p99Us, ours.perSecond, bare.medianUs, bare.p99Us, bare.perSecond,
                ours.medianUs / bare.medianUs, ours.p99Us / bare.p99Us, ours.perSecond / bare.perSecond);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::Application app(argc, argv);
    app.setTitle("Receive Data From LumetoNet");

    const int tcpPort = freePort(SOCK_STREAM);
    const int udpPort = freePort(SOCK_DGRAM);
    const int replyFd = boundSocket(SOCK_DGRAM, 0, false);
    const int replyPort = portOf(replyFd);

    Bridge bridge;
    TmainForm form(bridge);
    form.EditPortTCP.setText(std::to_string(tcpPort));
    form.EditClientUDP.setText(std::to_string(udpPort));
    form.EditServerPort.setText(std::to_string(replyPort));

    Figures tcp1, tcp10, udp1, bareTcp1, bareTcp10, bareUdp1;
    // The receivers' listeners start when the loop shows the window; the measuring thread then
    // runs while the GUI thread dispatches (the UDP hand-over and the 20 ms tick among it).
    std::thread measure([&] {
        while (!bridge.Tcp.fTCPServer.active() || !bridge.Udp.fUDPServer.active())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
            BareTcpEcho bare;
            tcpRun(tcpPort, 1, 1000);  // warm-up
            tcpRun(bare.port(), 1, 1000);
            tcp1 = tcpRun(tcpPort, 1, TcpMessages);
            bareTcp1 = tcpRun(bare.port(), 1, TcpMessages);
            tcp10 = tcpRun(tcpPort, Senders, TcpMessages);
            bareTcp10 = tcpRun(bare.port(), Senders, TcpMessages);
        }
        {
            BareUdpEcho bare(replyPort);
            // Stamps well after the receiver's start time, so that every one is fresh.
            const std::int64_t stamp = StampBaseline(sys::localNow()) + 3600000;
            udp1 = udpRun(udpPort, replyFd, stamp, UdpMessages);
            bareUdp1 = udpRun(bare.port(), replyFd, stamp, UdpMessages);
        }
        app.post(form, [&app] { app.terminate(); });
    });
    app.run(form);
    measure.join();
    ::close(replyFd);

    std::printf("Intake on loopback: %d-byte frames; round trips in microseconds\n", FrameBytes);
    std::printf("%-22s %9s %9s %9s | %9s %9s %9s | %7s %7s %7s\n", "", "median", "p99", "acks/s",
                "bare med", "bare p99", "bare/s", "median", "p99", "rate");
    printRow("TCP, 1 sender", tcp1, bareTcp1);
    printRow("TCP, 10 senders", tcp10, bareTcp10);
    printRow("UDP, 1 sender", udp1, bareUdp1);
    return 0;
}
