// The first attached USB interface, on its output's thread, driven by the window's real ticks,
// and the window's device area drawn from its listings. The devices come from the build's choice
// of usbTestBed.h: the simulated driver, or on Windows also the real D2XX backend with the
// stand-in ftd2xx.dll. Plug events are given as the USB watch gives them.
#include "usbCycleFixture.h"
#include "usbTestBed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "app/commandLineOf.h"
#include "intake/frameStore.h"
#include "output/usbEncoder.h"

namespace {

using Call = ftdi::SimulatedDriver::Call;
using Calls = std::vector<Call>;
using Bytes = std::vector<std::uint8_t>;

constexpr ui::Color Red = 0x0000FF;
constexpr ui::Color Lime = 0x00FF00;
constexpr ui::Color Blue = 0xFF0000;

Calls kinds(const std::vector<ftdi::SimulatedDriver::Record>& records)
{
    Calls calls;
    for (const auto& r : records)
        calls.push_back(r.call);
    return calls;
}

// The two streams of the current frame, universe 1 first.
std::array<Bytes, 2> currentStreams(const std::uint8_t* DmxFrame)
{
    std::array<Bytes, 2> streams;
    std::array<std::uint8_t, MaxUsbStreamLength> out;
    for (int u = 0; u < 2; ++u) {
        const auto universe = std::span<const std::uint8_t, UniverseChannels>(DmxFrame + u * UniverseChannels, UniverseChannels);
        const std::size_t n = EncodeUniverse(universe, u == 0 ? Universe1Code : Universe2Code, out);
        streams[static_cast<std::size_t>(u)] = Bytes(out.begin(), out.begin() + static_cast<long>(n));
    }
    return streams;
}

ftdi::Handle openedHandle(const TickRecord& tick)
{
    for (const auto& r : tick.calls)
        if (r.call == Call::Open && r.status == ftdi::Ok)
            return r.handle;
    return 0;
}

class UsbDeviceCycle : public WindowWithDriver {
protected:
    // The window, its outputs, and the first hand-over's step: the start-up's calls.
    void open()
    {
        openWindow(bedDriver(usb), [this](TickRecord& tick) {
            tick.calls = usb.calls();
            tick.writes = usb.writes();
            usb.clearRecords();
        });
        serialsAtStart = {form->LabelUSBserial1.caption(), form->LabelUSBserial2.caption()};
        runTicks(1);
        startup = ticks[0].calls;
    }

    void attach(const std::vector<std::string>& serials)
    {
        between([&] {
            for (const auto& s : serials)
                usb.attach(s);
            plugged();
        });
    }

    void detach(const std::string& serial)
    {
        between([&] {
            usb.detach(serial);
            plugged();
        });
    }

    // Attaches `serials` and runs ticks until device 0 is open and written every tick.
    void attachAndSettle(const std::vector<std::string>& serials)
    {
        attach(serials);
        const std::size_t first = runTicks(3);
        handle = openedHandle(ticks[first]);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(kinds(ticks[first + 2].calls), (Calls{Call::QueueStatus, Call::Write, Call::Write}));
    }

    void expectBothUniversesWritten(const TickRecord& tick, ftdi::Handle to)
    {
        ASSERT_EQ(tick.writes.size(), 2u);
        const auto streams = currentStreams(bridge->Frames.DmxFrame);
        EXPECT_EQ(tick.writes[0].bytes, streams[0]);
        EXPECT_EQ(tick.writes[1].bytes, streams[1]);
        EXPECT_EQ(tick.writes[0].handle, to);
        EXPECT_EQ(tick.writes[1].handle, to);
    }

    UsbTestBed usb;
    std::vector<ftdi::SimulatedDriver::Record> startup;
    std::array<std::string, 2> serialsAtStart;  // once the window is created
    ftdi::Handle handle = 0;
};

// With no device the start-up lists once and tries once; then nothing is listed or opened while
// nothing is plugged (the slow poll is seconds away).
TEST_F(UsbDeviceCycle, WithNoDeviceTheStartListsAndTriesOnceAndNothingRunsUntilAPlug)
{
    open();
    EXPECT_EQ(kinds(startup), (Calls{Call::CountDevices, Call::Open}));
    EXPECT_EQ(form->LabelUsbPresent.caption(), "No USB devices ");
    EXPECT_EQ(form->shpFtdi.brushColor(), Red);
    EXPECT_EQ(form->LabelUSBserial1.caption(), "Demo mode");
    EXPECT_EQ(form->LabelUSBserial2.caption(), "Device 2 is OFF ");

    const std::size_t first = runTicks(5);
    for (std::size_t i = first; i < first + 5; ++i) {
        EXPECT_TRUE(ticks[i].calls.empty()) << "tick " << i;
        EXPECT_TRUE(ticks[i].writes.empty());
        EXPECT_EQ(ticks[i].present, "No USB devices ");
        EXPECT_EQ(ticks[i].indicator, Red);
        EXPECT_EQ(ticks[i].serial1, "Demo mode");
        EXPECT_EQ(ticks[i].serial2, "Device 2 is OFF ");
    }
}

TEST_F(UsbDeviceCycle, AnAttachedInterfaceIsWrittenInTheTickOfItsOpenAndListedInTheNext)
{
    open();
    runTicks(2);
    attach({"FT4NR2KA"});
    const std::size_t first = runTicks(4);

    const TickRecord& opening = ticks[first];
    EXPECT_EQ(kinds(opening.calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::Open, Call::Reset,
                                           Call::SetTimeouts, Call::Write, Call::Write}));
    expectBothUniversesWritten(opening, openedHandle(opening));
    EXPECT_EQ(opening.calls[4].value, 500u);  // read and write time-outs of 500 ms

    const TickRecord& next = ticks[first + 1];
    EXPECT_EQ(kinds(next.calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::QueueStatus, Call::Write,
                                        Call::Write}));
    EXPECT_EQ(next.present, "USB Devices is 1");
    EXPECT_EQ(next.serial1, "Serial 1 FT4NR2KA");
    EXPECT_EQ(next.serial2, "Device 2 is OFF ");
    EXPECT_EQ(next.indicator, Lime);

    for (std::size_t i = first + 2; i < first + 4; ++i) {
        EXPECT_EQ(kinds(ticks[i].calls), (Calls{Call::QueueStatus, Call::Write, Call::Write}));
        expectBothUniversesWritten(ticks[i], openedHandle(opening));
    }
}

TEST_F(UsbDeviceCycle, TwoDevicesShowBothSerialsInBlueAndOnlyDevice0IsOpenedAndWritten)
{
    open();
    attachAndSettle({"FTAAAA01", "FTBBBB02"});
    const TickRecord& listed = ticks[ticks.size() - 2];
    EXPECT_EQ(listed.present, "USB Devices is 2");
    EXPECT_EQ(listed.serial1, "Serial 1 FTAAAA01");
    EXPECT_EQ(listed.serial2, "Serial 2 FTBBBB02");
    EXPECT_EQ(listed.indicator, Blue);
    for (const TickRecord& tick : ticks) {
        for (const auto& r : tick.calls) {
            if (r.call == Call::Open) {
                EXPECT_EQ(r.value, 0u) << "only device 0 is opened";
            }
        }
        for (const auto& w : tick.writes)
            EXPECT_EQ(w.handle, handle);
    }
}

TEST_F(UsbDeviceCycle, WhenTheOpenOneOfTwoIsUnpluggedTheOtherIsOpenedWithoutAListing)
{
    open();
    attachAndSettle({"FTAAAA01", "FTBBBB02"});
    detach("FTAAAA01");
    const std::size_t first = runTicks(3);

    EXPECT_EQ(kinds(ticks[first].calls), (Calls{Call::QueueStatus, Call::Close}));
    EXPECT_TRUE(ticks[first].writes.empty());

    const TickRecord& reopened = ticks[first + 1];
    EXPECT_EQ(kinds(reopened.calls), (Calls{Call::Open, Call::Reset, Call::SetTimeouts, Call::Write, Call::Write}));
    expectBothUniversesWritten(reopened, openedHandle(reopened));

    const TickRecord& listed = ticks[first + 2];
    EXPECT_EQ(kinds(listed.calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::QueueStatus, Call::Write,
                                          Call::Write}));
    EXPECT_EQ(listed.present, "USB Devices is 1");
    EXPECT_EQ(listed.serial1, "Serial 1 FTBBBB02");
    EXPECT_EQ(listed.serial2, "Serial 2 FTBBBB02") << "a listing never clears a serial label";
    EXPECT_EQ(listed.indicator, Lime);
    EXPECT_EQ(usb.openHandles(), 1u);
}

TEST_F(UsbDeviceCycle, UnplugWhileOpenReleasesTheLostHandleAndShowsNoDevicesAtTheSecondTick)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    for (int unplug = 0; unplug < 3; ++unplug) {
        SCOPED_TRACE("unplug " + std::to_string(unplug));
        detach("FT4NR2KA");
        const std::size_t first = runTicks(3);

        EXPECT_EQ(kinds(ticks[first].calls), (Calls{Call::QueueStatus, Call::Close}));
        EXPECT_EQ(ticks[first].calls[1].handle, ticks[first].calls[0].handle);
        EXPECT_TRUE(ticks[first].writes.empty());
        EXPECT_EQ(ticks[first].present, "USB Devices is 1");
        EXPECT_EQ(usb.openHandles(), 0u);

        EXPECT_EQ(kinds(ticks[first + 1].calls), (Calls{Call::Open})) << "an open attempt without a listing";
        EXPECT_EQ(ticks[first + 1].present, "USB Devices is 1");

        EXPECT_EQ(kinds(ticks[first + 2].calls), (Calls{Call::CountDevices, Call::Open}));
        EXPECT_EQ(ticks[first + 2].present, "No USB devices ");
        EXPECT_EQ(ticks[first + 2].indicator, Red);
        EXPECT_EQ(ticks[first + 2].serial1, "Serial 1 FT4NR2KA");

        attachAndSettle({"FT4NR2KA"});  // output resumes in the tick of the open
        EXPECT_EQ(usb.openHandles(), 1u);
    }
}

TEST_F(UsbDeviceCycle, AFailedWriteStillSendsTheOtherUniverseAndTheNextTickReopensAndWrites)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    between([&] { usb.fail(Call::Write, ftdi::IoError, 1); });
    const std::size_t first = runTicks(3);

    EXPECT_EQ(kinds(ticks[first].calls), (Calls{Call::QueueStatus, Call::Write, Call::Write}));
    EXPECT_NE(ticks[first].calls[1].status, ftdi::Ok);
    ASSERT_EQ(ticks[first].writes.size(), 1u);
    EXPECT_EQ(ticks[first].writes[0].bytes, currentStreams(bridge->Frames.DmxFrame)[1]);

    // The interface still answers the poll; its handle is let go and the device opened again
    // in the same tick, without a listing, and written at once.
    const TickRecord& reopened = ticks[first + 1];
    EXPECT_EQ(kinds(reopened.calls), (Calls{Call::Close, Call::Open, Call::Reset, Call::SetTimeouts, Call::Write,
                                            Call::Write}));
    EXPECT_EQ(reopened.calls[0].handle, handle);
    expectBothUniversesWritten(reopened, openedHandle(reopened));
    EXPECT_EQ(usb.openHandles(), 1u);

    EXPECT_EQ(kinds(ticks[first + 2].calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::QueueStatus,
                                                    Call::Write, Call::Write}));
    EXPECT_EQ(ticks[first + 2].present, "USB Devices is 1");
    EXPECT_EQ(ticks[first + 2].indicator, Lime);
}

TEST_F(UsbDeviceCycle, ADeviceThatFailsEveryWriteIsReopenedAtMostOncePerTickAndLeaksNoHandle)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    between([&] { usb.fail(Call::Write); });
    const std::size_t first = runTicks(6);
    ftdi::Handle held = handle;
    for (std::size_t i = first + 1; i < first + 6; ++i) {
        SCOPED_TRACE("tick " + std::to_string(i - first));
        const Calls calls = kinds(ticks[i].calls);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call::Close), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call::Open), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call::Write), 2);
        for (const auto& r : ticks[i].calls) {
            if (r.call == Call::Close) {
                EXPECT_EQ(r.handle, held) << "the handle of the last open is the one closed";
            }
        }
        held = openedHandle(ticks[i]);
    }
    EXPECT_EQ(usb.openHandles(), 1u);
    close();
    EXPECT_EQ(usb.openHandles(), 0u);
}

TEST_F(UsbDeviceCycle, AListingAfterTheOpenThatCountsNoDeviceLetsTheHandleGoInThatTick)
{
    open();
    between([&] {
        usb.fail(Call::CountDevices);  // the count stays 0 while the open succeeds
        usb.attach("FT4NR2KA");
        plugged();
    });
    const std::size_t first = runTicks(2);
    EXPECT_EQ(kinds(ticks[first].calls), (Calls{Call::CountDevices, Call::Open, Call::Reset, Call::SetTimeouts,
                                                Call::Write, Call::Write}));
    const ftdi::Handle opened = openedHandle(ticks[first]);
    ASSERT_NE(opened, 0u);

    const TickRecord& next = ticks[first + 1];
    EXPECT_EQ(kinds(next.calls), (Calls{Call::CountDevices, Call::Close, Call::Open, Call::Reset,
                                        Call::SetTimeouts, Call::Write, Call::Write}));
    EXPECT_EQ(next.calls[1].handle, opened);
    EXPECT_EQ(next.present, "No USB devices ");
    EXPECT_EQ(usb.openHandles(), 1u);
}

class UsbOpenWithFailingSetup : public UsbDeviceCycle, public testing::WithParamInterface<Call> {};

TEST_P(UsbOpenWithFailingSetup, DoesNotStopOutput)
{
    usb.fail(GetParam());
    open();
    attach({"FT4NR2KA"});
    const std::size_t first = runTicks(3);
    const TickRecord& opening = ticks[first];
    EXPECT_EQ(kinds(opening.calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::Open, Call::Reset,
                                           Call::SetTimeouts, Call::Write, Call::Write}));
    expectBothUniversesWritten(opening, openedHandle(opening));
    EXPECT_EQ(kinds(ticks[first + 2].calls), (Calls{Call::QueueStatus, Call::Write, Call::Write}));
}

INSTANTIATE_TEST_SUITE_P(ResetOrTimeouts, UsbOpenWithFailingSetup, testing::Values(Call::Reset, Call::SetTimeouts),
                         [](const testing::TestParamInfo<Call>& info) {
                             return info.param == Call::Reset ? std::string("Reset") : std::string("Timeouts");
                         });

TEST_F(UsbDeviceCycle, OnFtdiUncheckedMakesNoDriverCallAndKeepsTheLabels)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    const TickRecord before = ticks.back();
    form->CheckBoxFTDI.setChecked(false);
    detach("FT4NR2KA");
    std::size_t first = runTicks(3);
    for (std::size_t i = first; i < first + 3; ++i) {
        EXPECT_TRUE(ticks[i].calls.empty());
        EXPECT_EQ(ticks[i].present, before.present);
        EXPECT_EQ(ticks[i].serial1, before.serial1);
        EXPECT_EQ(ticks[i].indicator, before.indicator);
    }
    EXPECT_EQ(usb.openHandles(), 1u) << "the handle stays open meanwhile";

    form->CheckBoxFTDI.setChecked(true);
    first = runTicks(1);
    EXPECT_EQ(kinds(ticks[first].calls), (Calls{Call::QueueStatus, Call::Close})) << "the loss is noticed by the first poll";
}

TEST_F(UsbDeviceCycle, ShutdownClosesAnOpenHandleExactlyOnce)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    between([&] { usb.clearRecords(); });
    close();
    EXPECT_EQ(kinds(usb.calls()), (Calls{Call::Close}));
    EXPECT_EQ(usb.calls()[0].handle, handle);
    EXPECT_EQ(usb.openHandles(), 0u);
}

TEST_F(UsbDeviceCycle, ShutdownWithoutAnOpenHandleMakesNoCall)
{
    open();
    runTicks(2);
    between([&] { usb.clearRecords(); });
    close();
    EXPECT_TRUE(usb.calls().empty());
}

TEST_F(UsbDeviceCycle, ShutdownAfterALostHandleMakesNoSecondClose)
{
    open();
    attachAndSettle({"FT4NR2KA"});
    detach("FT4NR2KA");
    runTicks(1);
    between([&] { usb.clearRecords(); });
    close();
    EXPECT_TRUE(usb.calls().empty());
    EXPECT_EQ(usb.openHandles(), 0u);
}

// A device attached before the start: opened and written at the first hand-over; the serial
// lines read "Demo mode" and "Device 2 is OFF " until the first listing, made on the output's
// thread once the window exists.
TEST_F(UsbDeviceCycle, ADeviceAttachedAtStartUpIsOpenedOnceAndListedAfterDemoMode)
{
    usb.attach("FT4NR2KA");
    open();
    EXPECT_EQ(kinds(startup), (Calls{Call::CountDevices, Call::SerialNumber, Call::Open, Call::Reset,
                                     Call::SetTimeouts, Call::Write, Call::Write}));
    EXPECT_EQ(usb.openHandles(), 1u);
    EXPECT_EQ(serialsAtStart[0], "Demo mode");
    EXPECT_EQ(serialsAtStart[1], "Device 2 is OFF ");
    EXPECT_EQ(ticks[0].serial1, "Serial 1 FT4NR2KA");
    EXPECT_EQ(ticks[0].serial2, "Device 2 is OFF ");

    runTicks(2);  // ticks[1] is the one after the start, however many have come meanwhile
    EXPECT_EQ(kinds(ticks[1].calls), (Calls{Call::CountDevices, Call::SerialNumber, Call::QueueStatus, Call::Write,
                                            Call::Write}));
    EXPECT_EQ(ticks[1].serial1, "Serial 1 FT4NR2KA");
    EXPECT_EQ(ticks[1].serial2, "Device 2 is OFF ");
    close();
    EXPECT_EQ(usb.openHandles(), 0u);
}

TEST_F(UsbDeviceCycle, ASerialNumberIsShownToAtMost49Characters)
{
    const std::string longSerial(60, 'S');
    open();
    between([&] {
        usb.attach(longSerial);
        plugged();
    });
    const std::size_t first = runTicks(2);
    EXPECT_EQ(ticks[first + 1].serial1, "Serial 1 " + longSerial.substr(0, 49));
}


// The GUI thread makes no FTDI driver call at all: the window's start-up, its ticks and its
// shutdown leave every call to the output's thread.
TEST_F(UsbDeviceCycle, TheGuiThreadMakesNoDriverCall)
{
    const auto gui = std::this_thread::get_id();
    open();
    attachAndSettle({"FTAAAA01", "FTBBBB02"});
    detach("FTAAAA01");
    runTicks(3);
    between([&] { usb.fail(Call::Write, ftdi::IoError, 1); });
    runTicks(3);
    std::vector<ftdi::SimulatedDriver::Record> all = startup;
    for (const TickRecord& tick : ticks)
        all.insert(all.end(), tick.calls.begin(), tick.calls.end());
    ASSERT_GT(all.size(), 20u);
    for (const auto& r : all)
        EXPECT_NE(r.thread, gui) << "call " << static_cast<int>(r.call);
}

}  // namespace

// With interfaces named by --usb, their own threads open them: the window's area comes from a
// listing of its own, at start and after each plug event; nothing opens device 0 and nothing
// lists while nothing is plugged.
TEST_F(UsbDeviceCycle, WithInterfacesNamedTheAreaIsListedAtStartAndAfterPlugsAndDevice0IsNeverOpened)
{
    usb.attach("FTAAAA01");
    open();
    control->apply(optionsOf({"--usb", "FTOTHER9=pro:1"}));
    ASSERT_TRUE(pumpUntil([&] { return !control->applying() && control->usbArea().listings == 1; }));
    between([&] {
        usb.clearRecords();  // the apply's: the first attached interface closed, the area's first listing
        usb.attach("FTBBBB02");
        plugged();
    });
    const std::size_t first = runTicks(60);
    std::size_t listings = 0;
    for (std::size_t i = first; i < ticks.size(); ++i) {
        for (const auto& r : ticks[i].calls) {
            EXPECT_NE(r.call, Call::Open) << "tick " << i;
            listings += r.call == Call::CountDevices ? 1 : 0;
        }
    }
    EXPECT_LE(listings, 1u) << "nothing lists while nothing is plugged";
    EXPECT_EQ(ticks.back().present, "USB Devices is 2");
    EXPECT_EQ(ticks.back().serial1, "Serial 1 FTAAAA01");
    EXPECT_EQ(ticks.back().serial2, "Serial 2 FTBBBB02");
    EXPECT_EQ(ticks.back().indicator, Blue);
}
