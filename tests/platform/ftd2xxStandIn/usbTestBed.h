// Devices for the USB tests on Windows: the stand-in ftd2xx.dll next to the test executable,
// reached by the real D2XX backend (systemDriver()). Steered and read like the simulated driver,
// with its call and write records, so that the same tests run on either.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "standInControl.h"
#include "standInEntry.h"
#include "platform/ftdi/ftdiDriver.h"
#include "platform/ftdi/ftdiSimulated.h"

class UsbTestBed {
public:
    using Call = ftdi::SimulatedDriver::Call;
    using Record = ftdi::SimulatedDriver::Record;
    using Written = ftdi::SimulatedDriver::Written;

    // Loads the ftd2xx.dll that the backend will find and resets it: each bed starts with no
    // device. The test process ends when the library is not a stand-in, as nothing could be
    // tested then.
    UsbTestBed()
    {
        HMODULE dll = LoadLibraryA("ftd2xx.dll");
        decltype(&standIn_reset) reset = nullptr;
        const bool steerable = dll != nullptr && takeStandInEntry(dll, "standIn_reset", reset) &&
                               takeStandInEntry(dll, "standIn_attach", attach_) &&
                               takeStandInEntry(dll, "standIn_detach", detach_) && takeStandInEntry(dll, "standIn_fail", fail_) &&
                               takeStandInEntry(dll, "standIn_clearFailures", clearFailures_) &&
                               takeStandInEntry(dll, "standIn_openHandles", openHandles_) &&
                               takeStandInEntry(dll, "standIn_callCount", callCount_) && takeStandInEntry(dll, "standIn_call", call_) &&
                               takeStandInEntry(dll, "standIn_writeCount", writeCount_) &&
                               takeStandInEntry(dll, "standIn_write", write_) &&
                               takeStandInEntry(dll, "standIn_clearRecords", clearRecords_) &&
                               takeStandInEntry(dll, "standIn_attachDescribed", attachDescribed_) &&
                               takeStandInEntry(dll, "standIn_actAsWidget", actAsWidget_);
        if (!steerable) {
            std::fprintf(stderr, "no stand-in ftd2xx.dll beside the test executable\n");
            std::exit(2);
        }
        reset();
    }

    void attach(const std::string& serial) { attach_(serial.c_str()); }
    void attach(const std::string& serial, const std::string& description)
    {
        attachDescribed_(serial.c_str(), description.c_str());
    }
    void actAsWidget(const std::string& serial) { actAsWidget_(serial.c_str()); }
    bool detach(const std::string& serial) { return detach_(serial.c_str()) != 0; }
    void fail(Call call, ftdi::Status status = ftdi::IoError, int times = -1)
    {
        fail_(static_cast<int>(call), status, times);
    }
    void clearFailures() { clearFailures_(); }
    std::size_t openHandles() const { return openHandles_(); }
    void clearRecords() { clearRecords_(); }

    std::vector<Record> calls() const
    {
        std::vector<Record> records;
        const std::uint32_t n = callCount_();
        for (std::uint32_t i = 0; i < n; ++i) {
            StandInRecord r{};
            if (call_(i, &r) != 0)
                records.push_back(record(r));
        }
        return records;
    }

    std::size_t count(Call call) const
    {
        std::size_t n = 0;
        for (const Record& r : calls())
            n += r.call == call ? 1 : 0;
        return n;
    }

    std::vector<Written> writes() const
    {
        std::vector<Written> written(writeCount_());
        for (std::uint32_t i = 0; i < written.size(); ++i) {
            written[i].bytes.resize(write_(i, nullptr, nullptr, 0));
            write_(i, &written[i].handle, written[i].bytes.data(), static_cast<std::uint32_t>(written[i].bytes.size()));
        }
        return written;
    }

private:
    // The stand-in's record as the simulated driver makes it: its D2XX calls under the
    // driver layer's names, its time on the steady clock (both read the performance counter).
    static Record record(const StandInRecord& r)
    {
        Call call = static_cast<Call>(r.call);
        std::uint32_t value = r.value;
        switch (r.call) {
        case StandInDescription: call = Call::ListDevices; break;
        case StandInOpenEx: call = Call::OpenBySerial; break;
        case StandInSetBaudRate: call = Call::SetBaudRate; break;
        case StandInSetDataCharacteristics:  // D2XX's stop bits are 0 (one) or 2 (two)
            call = Call::SetLineProperties;
            value = (value / 10) % 10 == 0 ? value + 10 : value;
            break;
        case StandInSetFlowControl: call = Call::SetNoFlowControl; break;
        case StandInClrRts: call = Call::ClearRts; break;
        case StandInSetBreakOn: call = Call::SetBreak; value = 1; break;
        case StandInSetBreakOff: call = Call::SetBreak; value = 0; break;
        case StandInSetLatencyTimer: call = Call::SetMinimumLatency; break;
        case StandInGetModemStatus: call = Call::ModemStatus; break;
        case StandInRead: call = Call::Read; break;
        default: break;
        }
        const auto at = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::microseconds(r.microseconds)));
        return {call, r.handle, value, r.status, at, std::thread::id{}};  // the DLL keeps no thread of ours
    }

    static_assert(static_cast<int>(Call::CountDevices) == StandInCountDevices &&
                  static_cast<int>(Call::SerialNumber) == StandInSerialNumber &&
                  static_cast<int>(Call::Open) == StandInOpen && static_cast<int>(Call::Close) == StandInClose &&
                  static_cast<int>(Call::Reset) == StandInReset &&
                  static_cast<int>(Call::SetTimeouts) == StandInSetTimeouts &&
                  static_cast<int>(Call::QueueStatus) == StandInQueueStatus &&
                  static_cast<int>(Call::Write) == StandInWrite,
                  "the stand-in records the kinds of call the simulated driver does");

    decltype(&standIn_attach) attach_ = nullptr;
    decltype(&standIn_detach) detach_ = nullptr;
    decltype(&standIn_fail) fail_ = nullptr;
    decltype(&standIn_clearFailures) clearFailures_ = nullptr;
    decltype(&standIn_openHandles) openHandles_ = nullptr;
    decltype(&standIn_callCount) callCount_ = nullptr;
    decltype(&standIn_call) call_ = nullptr;
    decltype(&standIn_writeCount) writeCount_ = nullptr;
    decltype(&standIn_write) write_ = nullptr;
    decltype(&standIn_clearRecords) clearRecords_ = nullptr;
    decltype(&standIn_attachDescribed) attachDescribed_ = nullptr;
    decltype(&standIn_actAsWidget) actAsWidget_ = nullptr;
};

// The driver the window binds: the backend of this platform, which finds the stand-in.
inline ftdi::Driver& bedDriver(UsbTestBed&)
{
    return ftdi::systemDriver();
}
