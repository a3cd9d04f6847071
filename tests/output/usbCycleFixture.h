// A window driven by its real 20 ms ticks against a USB driver bound before it is created. Each
// tick is recorded with the USB controls after it, and with what `snapshot` adds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/mainUnit.h"
#include "platform/ftdi/ftdiSimulated.h"
#include "support/eventPump.h"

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
    // The window is shut down here, while the driver (a member of the test) still exists.
    void TearDown() override
    {
        form.reset();
        ftdi::bind(*previous_);
    }

    // Binds `driver`, creates the window (FormCreate runs here) and records its ticks.
    void openWindow(ftdi::Driver& driver, const std::function<void(TickRecord&)>& snapshot)
    {
        ftdi::bind(driver);
        form = std::make_unique<TmainForm>();
        snapshot_ = snapshot;
        form->tmrOUT.onTimer([this] {
            form->tmrOUTTimer(form.get());
            TickRecord tick;
            snapshot_(tick);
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

    std::unique_ptr<TmainForm> form;
    std::vector<TickRecord> ticks;

private:
    ftdi::Driver* previous_ = &ftdi::driver();
    std::function<void(TickRecord&)> snapshot_;
};
