// The window on free loopback ports with its listeners started and the outputs of a command
// line, on a root of its own, the FTDI driver the simulated one: the outputs stop before the
// window goes, and message boxes close as they open.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/bridge.h"
#include "app/commandLineOf.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "platform/ui/testHooks.h"
#include "support/loopbackPeer.h"
#include "support/recordingReporter.h"
#include "support/testBridge.h"
#include "usbTestBed.h"

class WindowWithOutputs : public testing::Test {
protected:
    void SetUp() override
    {
        ui::setMessageBoxObserver([](const ui::MessageBoxInfo&) { ui::closeOpenMessageBox(); });
    }
    void TearDown() override
    {
        bridge->StopOutputs();  // before the window
        form.reset();
        bridge.reset();
        ftdi::bind(*previous_);
        ui::setMessageBoxObserver(nullptr);
    }

    void open(const std::vector<std::string>& args)
    {
        const BridgeOptions options = optionsOf(args);
        ftdi::bind(bed);
        form = std::make_unique<TmainForm>(*bridge);
        tcpPort = loopback::freeTcpPort();
        form->EditPortTCP.setText(std::to_string(tcpPort));
        form->EditClientUDP.setText(std::to_string(loopback::freeUdpPort()));
        form->EditServerPort.setText(std::to_string(replyPeer.localPort()));
        form->FormShow(form.get());
        bridge->UseOutputs(std::make_unique<OutputsControl>(options, *form, bed, reporter));
    }

    // A line of the outputs' begins with `start`.
    bool saidStarting(const std::string& start)
    {
        const auto lines = reporter.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const RecordingReporter::Line& one) { return one.text.starts_with(start); });
    }

    UsbTestBed bed;
    RecordingReporter reporter;  // the outputs' lines
    std::unique_ptr<Bridge> bridge = MakeTestBridge();
    std::unique_ptr<TmainForm> form;
    int tcpPort = 0;
    loopback::UdpPeer replyPeer;

private:
    ftdi::Driver* previous_ = &ftdi::driver();
};
