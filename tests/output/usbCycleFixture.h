// A window driven by its real 20 ms ticks, with the outputs' control that drives the first
// attached USB interface on its own thread against `driver`. Each tick hands over, gives a plug
// event that came since the last one (plugged()), waits until the output has done its step, and
// is recorded with the driver calls of that step and the USB controls as the window's next pass
// draws them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "support/eventPump.h"
#include "support/recordingReporter.h"
#include "support/testBridge.h"

struct TickRecord {
    std::vector<ftdi::SimulatedDriver::Record> calls;
    std::vector<ftdi::SimulatedDriver::Written> writes;
    std::string present;
    std::string serial1;
    std::string serial2;
    ui::Color indicator = 0;
};

class WindowWithDriver : public testing::Test {
protected:
    // The outputs stop first, then the window shuts down, while the driver (a member of the
    // test) still exists.
    void TearDown() override { close(); }

    void close()
    {
        bridge->StopOutputs();
        control = nullptr;
        form.reset();
    }

    // Creates the window and the outputs on `driver` and records their ticks; `snapshot` takes
    // (and clears) the driver's records.
    void openWindow(ftdi::Driver& driver, const std::function<void(TickRecord&)>& snapshot)
    {
        form = std::make_unique<TmainForm>(*bridge);
        bridge->UseOutputs(std::make_unique<OutputsControl>(BridgeOptions{}, *form, driver, reporter));
        control = bridge->Outputs();
        snapshot_ = snapshot;
        form->tmrOUT.onTimer([this] {
            form->tmrOUTTimer(form.get());
            if (std::exchange(plugPending_, false))
                control->usbPlugged();
            settle();
            TickRecord tick;
            snapshot_(tick);
            form->ShowUsbArea(control->usbArea());
            tick.present = form->LabelUsbPresent.caption();
            tick.serial1 = form->LabelUSBserial1.caption();
            tick.serial2 = form->LabelUSBserial2.caption();
            tick.indicator = form->shpFtdi.brushColor();
            ticks.push_back(std::move(tick));
        });
    }

    // Lets `n` more real ticks run; returns the index of the first of them.
    std::size_t runTicks(std::size_t n)
    {
        const std::size_t first = ticks.size();
        EXPECT_TRUE(pumpUntil([&] { return ticks.size() >= first + n; })) << "ticks did not come";
        return first;
    }

    // Runs `change` of the devices once the output has done what the last tick asked of it.
    void between(const std::function<void()>& change)
    {
        settle();
        change();
    }

    // A device plugged in or pulled out: the USB watch tells the outputs at the next tick.
    void plugged() { plugPending_ = true; }

    RecordingReporter reporter;  // the outputs' lines
    std::unique_ptr<Bridge> bridge = MakeTestBridge();
    std::unique_ptr<TmainForm> form;
    OutputsControl* control = nullptr;  // the root's
    std::vector<TickRecord> ticks;

private:
    void settle()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (control && !control->usbCaughtUp() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    std::function<void(TickRecord&)> snapshot_;
    bool plugPending_ = false;
};
