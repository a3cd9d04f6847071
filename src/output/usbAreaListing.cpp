#include "output/usbAreaListing.h"

#include "output/usbInterfaceOutput.h"

UsbAreaListing::UsbAreaListing(ftdi::Driver& driver, bool polling)
    : driver_(driver), polling_(polling), thread_([this] { run(); })
{
}

UsbAreaListing::~UsbAreaListing()
{
    stop();
}

void UsbAreaListing::plugged()
{
    {
        std::lock_guard held(lock_);
        ++plugEvents_;
    }
    wake_.notify_one();
}

void UsbAreaListing::stop()
{
    {
        std::lock_guard held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

UsbDeviceArea UsbAreaListing::area() const
{
    std::lock_guard held(lock_);
    return area_;
}

void UsbAreaListing::run()
{
    std::uint64_t seen = 0;
    UsbDeviceArea listed;
    for (;;) {
        ListForArea(driver_, listed, lastSerial_);
        std::unique_lock held(lock_);
        area_ = listed;
        const auto woken = [&] { return stopping_ || plugEvents_ != seen; };
        if (polling_)
            wake_.wait_for(held, UsbInterfaceOutput::SlowPoll, woken);
        else
            wake_.wait(held, woken);
        if (stopping_)
            return;
        seen = plugEvents_;
    }
}
