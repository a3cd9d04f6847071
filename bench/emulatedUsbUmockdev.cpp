#include "emulatedUsb.h"

#include <filesystem>
#include <unistd.h>

#include "ft232rEmulator.h"

struct EmulatedUsb::Impl {
    std::unique_ptr<Ft232rTestbed> testbed;
    std::vector<int> threads;
};

EmulatedUsb::EmulatedUsb() : impl_(std::make_unique<Impl>()) {}
EmulatedUsb::~EmulatedUsb() = default;

bool EmulatedUsb::plug(std::string& error)
{
    impl_->testbed = std::make_unique<Ft232rTestbed>();  // before the first libusb call
    if (!Ft232rTestbed::active()) {
        error = "--emulated-usb needs umockdev-wrapper";
        return false;
    }
    impl_->testbed->plug("FTBENCH1");
    const std::string self = std::to_string(getpid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (task.path().filename() != self)
            impl_->threads.push_back(std::stoi(task.path().filename()));
    return true;
}

std::vector<int> EmulatedUsb::threads() const { return impl_->threads; }
