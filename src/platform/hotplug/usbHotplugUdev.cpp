// Linux backend on libudev's monitor: the events of the "udev" source (after udev's rules have
// run, so that a device that is announced can also be opened), subsystem usb, devices only (not
// their interfaces). A pipe wakes the thread for its end.
#include "platform/hotplug/usbHotplug.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace hotplug {

struct UsbWatch::Impl {
    Changed changed;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int wake[2] = {-1, -1};
    std::thread thread;

    bool start()
    {
        context = udev_new();
        if (context == nullptr)
            return false;
        monitor = udev_monitor_new_from_netlink(context, "udev");
        if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor) < 0 || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        thread = std::thread([this] { run(); });
        return true;
    }

    void run()
    {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                continue;  // a signal
            if ((fds[1].revents & POLLIN) != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            udev_device* device = udev_monitor_receive_device(monitor);
            if (device == nullptr)
                continue;
            const char* action = udev_device_get_action(device);
            const bool plugged = action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
            udev_device_unref(device);
            if (plugged)
                changed();
        }
    }

    ~Impl()
    {
        if (thread.joinable()) {
            const char end = 1;
            [[maybe_unused]] const auto written = ::write(wake[1], &end, 1);
            thread.join();
        }
        for (const int fd : wake)
            if (fd >= 0)
                ::close(fd);
        if (monitor != nullptr)
            udev_monitor_unref(monitor);
        if (context != nullptr)
            udev_unref(context);
    }
};

UsbWatch::UsbWatch(Changed changed)
    : impl_(std::make_unique<Impl>())
{
    impl_->changed = std::move(changed);
    if (!impl_->start())
        impl_ = std::make_unique<Impl>();  // releases what the failed start made
}

UsbWatch::~UsbWatch() = default;

bool UsbWatch::watching() const
{
    return impl_->thread.joinable();
}

}  // namespace hotplug
