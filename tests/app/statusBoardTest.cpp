// The status page's board in process: the window on free loopback ports, the first attached USB
// interface on the simulated driver, and /api/status asked on loopback while the window's timers
// run. What it shows comes from the root: the listeners as they listen, the outputs' status.
#include "app/statusBoard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/bridge.h"
#include "app/commandLineOf.h"
#include "app/mainUnit.h"
#include "app/outputsControl.h"
#include "platform/sys/userFiles.h"
#include "support/eventPump.h"
#include "support/loopbackPeer.h"
#include "support/recordingReporter.h"
#include "support/statusApi.h"
#include "support/testBridge.h"
#include "usbTestBed.h"

namespace {

using namespace std::chrono_literals;

class StatusBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = &ftdi::driver();
        ftdi::bind(bed);
        bed.attach("FT000001");
        form = std::make_unique<TmainForm>(*bridge);
        tcpPort = loopback::freeTcpPort();
        udpPort = loopback::freeUdpPort();
        form->EditPortTCP.setText(std::to_string(tcpPort));
        form->EditClientUDP.setText(std::to_string(udpPort));
        form->FormShow(form.get());
        bridge->UseOutputs(std::make_unique<OutputsControl>(optionsOf({}), *form, bed, reporter));
        httpPort = loopback::freeTcpPort();
        HttpSettings settings;
        settings.listen = http::ListenAddress{"127.0.0.1", httpPort};
        settings.tokenFile = (folder / "token").string();
        bridge->StartStatusPage(settings, "");
        ASSERT_NE(bridge->Status(), nullptr);
    }
    void TearDown() override
    {
        bridge->StopStatusPage();
        bridge->StopOutputs();
        form.reset();
        bridge.reset();
        ftdi::bind(*previous_);
        std::filesystem::remove_all(folder);
    }

    nlohmann::json status() const { return GetApiStatus(httpPort); }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumeto-status-board-" + std::to_string(loopback::freeTcpPort()));
    UsbTestBed bed;
    RecordingReporter reporter;
    std::unique_ptr<Bridge> bridge = MakeTestBridge();
    std::unique_ptr<TmainForm> form;
    int tcpPort = 0;
    int udpPort = 0;
    int httpPort = 0;

private:
    ftdi::Driver* previous_ = nullptr;
};

}  // namespace

TEST_F(StatusBoardTest, ShowsTheListenersAsTheyListenAndTheFirstInterfacesWrites)
{
    nlohmann::json now;
    const auto written = [&] {
        pumpFor(50ms);
        now = status();
        return now.is_object() && now["outputs"]["ftdi"]["interfaces"].size() == 1 &&
               now["outputs"]["ftdi"]["interfaces"][0]["writes"] > 0;
    };
    ASSERT_TRUE(pumpUntil(written, 5s)) << now;
    const nlohmann::json& usb = now["outputs"]["ftdi"]["interfaces"][0];
    EXPECT_EQ(usb["serial"], "FT000001");
    EXPECT_EQ(usb["kind"], "lumeto");
    EXPECT_EQ(usb["open"], true);
    EXPECT_EQ(usb["failures"], 0);
    EXPECT_EQ(now["outputs"]["ftdi"]["attached"], 1);
    EXPECT_EQ(now["listeners"][0]["port"], tcpPort);
    EXPECT_EQ(now["listeners"][1]["port"], udpPort);

    // A port typed into the window and not yet taken: the listeners still listen where they did.
    form->EditPortTCP.setText("1");
    form->EditClientUDP.setText("2");
    pumpFor(600ms);  // two of the board's publishes
    now = status();
    ASSERT_TRUE(now.is_object());
    EXPECT_EQ(now["listeners"][0]["port"], tcpPort);
    EXPECT_EQ(now["listeners"][0]["enabled"], true);
    EXPECT_EQ(now["listeners"][1]["port"], udpPort);

    bed.fail(ftdi::SimulatedDriver::Call::Write, ftdi::IoError, 2);
    ASSERT_TRUE(pumpUntil(
        [&] {
            pumpFor(50ms);
            now = status();
            return now.is_object() && now["outputs"]["ftdi"]["interfaces"][0]["failures"] == 2;
        },
        5s))
        << now;
}

// --http-token-file as the options keep it, as the command line carries it (Windows: the ANSI
// code page), names the same file as its path in UTF-8; without it the file lies beside the
// settings file.
TEST(StatusTokenFileOfSettings, IsThePathInUtf8)
{
    const std::string path = testing::TempDir() + "Caf\xC3\xA9/token";
    HttpSettings settings;
    settings.tokenFile = sys::pathText(path);
    if (sys::pathFromCommandLine(settings.tokenFile) != path)
        GTEST_SKIP() << "the system's code page has no e with acute accent";
    EXPECT_EQ(StatusTokenFile(settings, "/any/outputs.ini"), path);
    settings.tokenFile.clear();
    EXPECT_EQ(StatusTokenFile(settings, path + "/outputs.ini"), path + "/" + StatusTokenName);
}
