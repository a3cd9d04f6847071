// logViewBench [SECONDS] [FPS]: the window with "Wiev Log" checked while one TCP sender sends
// FPS frames a second (default 1000, for 60 s), each one a log line. Prints every 5 s the lines
// the log view holds and the resident memory, and at the end the period of the output tick
// meanwhile. The window runs in this process on Qt's offscreen platform, on free loopback ports,
// with region names of its own and no USB interface.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/mainUnit.h"
#include "intake/frameStore.h"
#include "output/sharedMemoryOutput.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "platform/ui/testHooks.h"
#include "version/version.h"

namespace {

using Clock = std::chrono::steady_clock;

double residentMb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Sends frames at `fps` over one connection, each after the acknowledgement of the one before.
void feed(int port, int fps, const std::atomic<bool>& stop, std::atomic<long>& sent)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "logViewBench: cannot connect\n");
        ::close(fd);
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<std::uint8_t> message(4 + 1025, 0);
    message[0] = 1025 & 0xFF;
    message[1] = 1025 >> 8;
    const auto period = std::chrono::nanoseconds(1'000'000'000 / fps);
    for (auto next = Clock::now(); !stop; next += period) {
        std::this_thread::sleep_until(next);
        message[4] = static_cast<std::uint8_t>(sent);
        message[4 + 1024] = FrameSum(message.data() + 4, 1024);
        std::uint8_t ack = 0;
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size())
            || ::recv(fd, &ack, 1, 0) != 1)
            break;
        ++sent;
    }
    ::close(fd);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int fps = argc > 2 ? std::atoi(argv[2]) : 1000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string prefix = "LumetoBench-" + std::to_string(getpid()) + "-";
    const PreviewRegionNames regions{prefix + "1", prefix + "2"};

    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    static ftdi::SimulatedDriver noUsbDevices;
    ftdi::bind(noUsbDevices);
    Bridge bridge(regions);
    auto* form = new TmainForm(bridge);
    form->EditPortTCP.setText("0");  // free ports, taken at FormShow
    form->EditClientUDP.setText("0");
    ui::click(form->logCheckBox);

    std::vector<Clock::time_point> ticks;  // GUI thread
    ticks.reserve(static_cast<std::size_t>(seconds) * 60);
    form->tmrOUT.onTimer([form, &ticks] {
        ticks.push_back(Clock::now());
        form->tmrOUTTimer(form);
    });

    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread feeder;
    const auto start = Clock::now();
    ui::Timer report(5000);
    report.onTimer([&] {
        if (!feeder.joinable())
            feeder = std::thread(feed, bridge.Tcp.fTCPServer.localPort(), fps, std::cref(stop), std::ref(sent));
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("%6.1f s  frames %7ld  lines %6zu  resident %7.1f MB\n", at, sent.load(),
                    form->logMemo.lines().size(), residentMb());
        std::fflush(stdout);
        if (at >= seconds + 5)
            app.terminate();
    });
    ui::Timer begin(100);  // the first report comes 5 s in; the feed starts at once
    begin.onTimer([&] {
        begin.setEnabled(false);
        if (!feeder.joinable())
            feeder = std::thread(feed, bridge.Tcp.fTCPServer.localPort(), fps, std::cref(stop), std::ref(sent));
    });

    app.run(*form);
    stop = true;
    if (feeder.joinable())
        feeder.join();
    delete form;
    shm::remove(regions.region1);
    shm::remove(regions.region2);

    std::vector<double> periods;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        periods.push_back(std::chrono::duration<double, std::milli>(ticks[i] - ticks[i - 1]).count());
    std::printf("tick period: %zu ticks, median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n", periods.size(),
                percentile(periods, 0.5), percentile(periods, 0.99), percentile(periods, 1.0));
    return 0;
}
