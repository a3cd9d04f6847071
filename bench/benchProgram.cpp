// benchProgram: the program as the benchmarks run it. It is the program's own entry, with two
// additions that the benchmarks ask for on the command line:
//   --tick-times    the tick handler notes when it starts and how long it runs; at exit one
//                   line "tick <start ns> <duration ns>" is printed per tick (steady clock)
//   --ftdi-off      "on FTDI" is unchecked once the window exists, so that no tick does USB work
//   --emulated-usb  an emulated interface (serial "FTBENCH1") is plugged in before the window
//                   starts (emulatedUsb.h). Prints "emulator-thread <tid>" for each thread the
//                   emulation started, so that the cost benchmark can leave their CPU time out.
//   --usb-times     every write to the USB interface is noted; at exit one line
//                   "usb-write <start ns> <end ns> <size> <first level>" is printed per write
//                   (steady clock, probedDriver.h)
//   --bare-tick     instead of the program, only an empty window with a 20 ms timer on the same
//                   form layer, its ticks printed as with --tick-times: how regularly this system
//                   (or Wine) runs a timer at all, the floor under the program's tick
//   --bare-receive  the bare window, and on TCP port 20000 the program's TCP receiver alone: each
//                   message read and acknowledged as the program does, then dropped. What the
//                   system (or Wine) spends on the sockets of the frames a show sends
// Every other argument is the program's own (the network DMX outputs, such as --sacn).
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bridge.h"
#include "app/commandLine.h"
#include "app/mainUnit.h"
#include "app/settingsStore.h"
#include "emulatedUsb.h"
#include "intake/tcpMessage.h"
#include "platform/ftdi/ftdiDriver.h"
#include "platform/net/tcpServer.h"
#include "probedDriver.h"
#include "version/version.h"

int main(int argc, char** argv)
{
    bool tickTimes = false;
    bool emulatedUsb = false;
    bool ftdiOff = false;
    bool bareTick = false;
    bool bareReceive = false;
    bool usbTimes = false;
    const std::array<std::pair<const char*, bool*>, 6> own{{{"--tick-times", &tickTimes},
                                                            {"--usb-times", &usbTimes},
                                                            {"--bare-tick", &bareTick},
                                                            {"--bare-receive", &bareReceive},
                                                            {"--ftdi-off", &ftdiOff},
                                                            {"--emulated-usb", &emulatedUsb}}};
    std::vector<const char*> programArguments{argv[0]};
    for (int i = 1; i < argc; ++i) {
        bool ours = false;
        for (const auto& [name, flag] : own) {
            if (std::strcmp(argv[i], name) == 0) {
                *flag = true;
                ours = true;
            }
        }
        if (!ours)
            programArguments.push_back(argv[i]);
    }
    const CommandLineResult commandLine = ParseCommandLine(int(programArguments.size()), programArguments.data());
    if (commandLine.action == CommandLineResult::Action::Exit) {
        std::fprintf(stderr, "%s", commandLine.error.c_str());
        return 2;
    }
    EmulatedUsb usb;
    if (emulatedUsb) {
        std::string error;
        if (!usb.plug(error)) {
            std::fprintf(stderr, "benchProgram: %s\n", error.c_str());
            return 3;
        }
        for (const int thread : usb.threads())
            std::printf("emulator-thread %d\n", thread);
        std::fflush(stdout);
    }

    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    ProbedDriver probe(ftdi::systemDriver());
    ftdi::bind(usbTimes ? static_cast<ftdi::Driver&>(probe) : ftdi::systemDriver());
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, Clock::duration>> ticks;  // GUI thread only
    const auto printTicks = [&ticks] {
        for (const auto& [start, duration] : ticks)
            std::printf("tick %lld %lld\n", static_cast<long long>(start.time_since_epoch().count()),
                        static_cast<long long>(duration.count()));
    };
    if (bareTick || bareReceive) {
        ui::Form window;
        ui::Timer tick(20, true);
        ticks.reserve(20000);
        tick.onTimer([&ticks] { ticks.emplace_back(Clock::now(), Clock::duration::zero()); });
        tick.setEnabled(true);
        net::TcpServer receiver([](net::TcpConnection& connection) {
            const TcpReceive receive = [&connection](void* buffer, int count, int timeoutMs) {
                return connection.receive(buffer, count, timeoutMs);
            };
            std::vector<std::uint8_t> frame;
            while (ReadTcpMessage(receive, InputCapacity, frame))
                connection.send(&frame.back(), 1);
            connection.close();
        });
        std::string error;
        if (bareReceive && !receiver.activate("0.0.0.0", 20000, error)) {
            std::fprintf(stderr, "benchProgram: TCP port 20000: %s\n", error.c_str());
            return 3;
        }
        app.run(window);
        printTicks();
        return 0;
    }
    Bridge bridge;
    auto* form = new TmainForm(bridge);
    if (ftdiOff)
        form->CheckBoxFTDI.setChecked(false);
    if (tickTimes) {
        ticks.reserve(20000);
        form->tmrOUT.onTimer([form, &ticks] {
            const auto start = Clock::now();
            form->tmrOUTTimer(form);
            ticks.emplace_back(start, Clock::now() - start);
        });
    }
    bridge.StartOutputs(commandLine.options);
    bridge.StartStatusPage(commandLine.options.http, settings::UsualSettingsFile());
    app.run(*form);
    bridge.StopStatusPage();
    bridge.StopOutputs();
    delete form;
    printTicks();
    for (const ProbedDriver::Event& write : probe.events())
        if (write.kind == ProbedDriver::Event::Write)
            std::printf("usb-write %lld %lld %u %d\n", static_cast<long long>(write.start.time_since_epoch().count()),
                        static_cast<long long>(write.end.time_since_epoch().count()), write.size, write.level);
    return 0;
}
