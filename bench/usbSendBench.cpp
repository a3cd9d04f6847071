// Time of the USB output of one tick on the simulated driver: encoding and writing both
// universes (SendToFTDI twice, with the stage copies), and the whole step of the tick
// (SendToUsb: the poll, then the same). Channels all 0x00 and all 0xFF (the longest streams).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/mainUnit.h"
#include "output/usbEncoder.h"
#include "platform/ftdi/ftdiSimulated.h"

namespace {

constexpr int Warmup = 2000;
constexpr int Ticks = 50000;

struct Figures {
    double median;
    double p99;
};

template <typename Step>
Figures measure(ftdi::SimulatedDriver& usb, Step step)
{
    std::vector<double> micros;
    micros.reserve(Ticks);
    for (int i = 0; i < Warmup + Ticks; ++i) {
        usb.clearRecords();  // keeps the record's capacity: no allocation inside the timing
        const auto start = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        if (i >= Warmup)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::Application app(argc, argv);
    ftdi::SimulatedDriver usb;
    usb.keepWrittenBytes(false);
    usb.attach("BENCH001");
    ftdi::bind(usb);
    TmainForm form;          // start-up opens the simulated device
    form.tmrOUT.setEnabled(false);  // the benchmark drives the steps itself
    form.SendToUsb();        // the first tick after the open lists once; settle past it

    std::printf("USB output per tick, simulated driver, %d ticks per row (microseconds)\n", Ticks);
    std::printf("%-10s %-26s %10s %10s\n", "channels", "step", "median", "p99");
    for (const std::uint8_t level : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::memset(DmxFrame, level, 1024);
        const Figures encodeWrite = measure(usb, [&] {
            std::memcpy(UsbStage, DmxFrame, UsbStageSize);
            form.SendToFTDI(Universe1Code);
            std::memcpy(UsbStage, DmxFrame + UsbStageSize, UsbStageSize);
            form.SendToFTDI(Universe2Code);
        });
        const Figures wholeStep = measure(usb, [&] { form.SendToUsb(); });
        if (usb.count(ftdi::SimulatedDriver::Call::Write) != 2 || UsbTxLength != (level == 0xFF ? 1132 : 620)) {
            std::fprintf(stderr, "the device was not written as expected\n");
            return 1;
        }
        const char* name = level == 0xFF ? "all 0xFF" : "all 0x00";
        std::printf("%-10s %-26s %10.2f %10.2f\n", name, "encode+write (2 streams)", encodeWrite.median, encodeWrite.p99);
        std::printf("%-10s %-26s %10.2f %10.2f\n", name, "SendToUsb (poll+both)", wholeStep.median, wholeStep.p99);
    }
    return 0;
}
