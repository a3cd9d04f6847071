// Linux backend on libftdi1. Facts that shape it:
// - Each listing (count, serial, open) uses a fresh context: a long-lived libusb context can
//   keep a stale device list where no udev daemon runs.
// - Serial numbers are read on a listing context that has no device open, because
//   ftdi_usb_get_strings closes a handle that is open on the context it is given.
// - libftdi has no receive-queue count; ftdi_poll_modem_status is a cheap control read that
//   fails once the device is gone, so it serves as the liveness poll.
// - A listing costs a new libusb context, over a millisecond of the output tick, and while no
//   interface is attached the window asks for one 50 times a second. So a listing that found
//   no interface is remembered with a cheap picture of the USB buses taken from sysfs, and
//   answered again from it until that picture changes.
// - Handles are used from the output threads of several interfaces at once: the table of open
//   handles and the remembered picture are under a lock; each handle has a context of its own.
//   Listings and opens, which open every listed device to read its strings, take turns: one
//   at a time is enough, and parallel ones would each open the same devices.
// - A break is a line property in libftdi, so the line properties last set are kept per handle
//   and sent again with the break bit.
#include "platform/ftdi/ftdiDriver.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftdi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ftdi {

namespace {

// The devices that libftdi matches by default (vendor 0403; FT232R, FT2232, FT4232, FT232H,
// FT-X), on a context of its own. Frees both on destruction unless the context was taken.
class Listing {
public:
    Listing()
        : context_(ftdi_new())
    {
        if (context_ != nullptr)
            count_ = ftdi_usb_find_all(context_, &devices_, 0, 0);
    }
    ~Listing()
    {
        ftdi_list_free(&devices_);
        if (context_ != nullptr)
            ftdi_free(context_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    bool ok() const { return context_ != nullptr && count_ >= 0; }
    int count() const { return count_; }
    ftdi_context* context() const { return context_; }

    // Device `index` of the listing, or null when there is none.
    libusb_device* device(long long index) const
    {
        if (!ok() || index < 0 || index >= count_)
            return nullptr;
        ftdi_device_list* node = devices_;
        for (long long i = 0; i < index && node != nullptr; ++i)
            node = node->next;
        return node != nullptr ? node->dev : nullptr;
    }

    // Hands the context over to the caller (after a successful open).
    ftdi_context* take()
    {
        ftdi_context* taken = context_;
        context_ = nullptr;
        return taken;
    }

private:
    ftdi_context* context_ = nullptr;
    ftdi_device_list* devices_ = nullptr;
    int count_ = -1;
};

constexpr char UsbDevicesDir[] = "/sys/bus/usb/devices";

// Every USB device on the machine with its device number, which the kernel assigns anew at
// each enumeration, so any plug, unplug or replug changes the picture. No picture when sysfs
// cannot be read; "" when there is no USB bus at all.
std::optional<std::string> usbBusPicture()
{
    DIR* dir = ::opendir(UsbDevicesDir);
    if (dir == nullptr) {
        if (errno == ENOENT)
            return std::string();
        return std::nullopt;
    }
    std::vector<std::string> devices;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.front() == '.' || name.find(':') != std::string::npos)  // interfaces have a ':'
            continue;
        char number[16] = {};
        const int fd = ::open((std::string(UsbDevicesDir) + "/" + name + "/devnum").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            [[maybe_unused]] auto n = ::read(fd, number, sizeof number - 1);
            ::close(fd);
        }
        devices.push_back(name + "=" + number);
    }
    ::closedir(dir);
    std::sort(devices.begin(), devices.end());
    std::string picture;
    for (const std::string& device : devices)
        picture += device + ";";
    return picture;
}

class LibFtdiDriver final : public Driver {
public:
    Status countDevices(std::uint32_t& count) override
    {
        std::lock_guard turn(listingTurn_);
        if (knownEmpty()) {
            count = 0;
            return Ok;
        }
        const std::optional<std::string> picture = usbBusPicture();
        Listing listing;
        if (!listing.ok())
            return IoError;
        count = static_cast<std::uint32_t>(listing.count());
        remember(listing.count(), picture);
        return Ok;
    }

    Status listDevices(std::vector<DeviceInfo>& devices) override
    {
        std::lock_guard turn(listingTurn_);
        if (knownEmpty()) {
            devices.clear();
            return Ok;
        }
        const std::optional<std::string> picture = usbBusPicture();
        Listing listing;
        if (!listing.ok())
            return IoError;
        std::vector<DeviceInfo> listed;
        for (int i = 0; i < listing.count(); ++i) {
            DeviceInfo info;
            strings(listing, listing.device(i), &info.description, &info.serial);
            listed.push_back(std::move(info));
        }
        remember(listing.count(), picture);
        devices = std::move(listed);
        return Ok;
    }

    Status openBySerial(const std::string& serial, Handle& handle) override
    {
        std::lock_guard turn(listingTurn_);
        if (knownEmpty())
            return DeviceNotFound;
        Listing listing;
        if (!listing.ok())
            return IoError;
        for (int i = 0; i < listing.count(); ++i) {
            std::string found;
            if (strings(listing, listing.device(i), nullptr, &found) && found == serial)
                return openListed(listing, listing.device(i), handle);
        }
        return DeviceNotFound;
    }

    Status serialNumber(std::uint32_t index, char* buffer, std::size_t size) override
    {
        std::lock_guard turn(listingTurn_);
        if (buffer == nullptr || size == 0)
            return InvalidParameter;
        Listing listing;
        libusb_device* device = nullptr;
        if (const Status status = listedDevice(listing, index, device); status != Ok)
            return status;
        char serial[256] = {};
        if (ftdi_usb_get_strings2(listing.context(), device, nullptr, 0, nullptr, 0, serial,
                                  sizeof serial) < 0)
            return IoError;
        const std::size_t length = std::min(std::char_traits<char>::length(serial), size - 1);
        std::copy_n(serial, length, buffer);
        buffer[length] = '\0';
        return Ok;
    }

    Status open(std::int32_t index, Handle& handle) override
    {
        std::lock_guard turn(listingTurn_);
        if (knownEmpty())
            return DeviceNotFound;
        Listing listing;
        libusb_device* device = nullptr;
        if (const Status status = listedDevice(listing, index, device); status != Ok)
            return status;
        return openListed(listing, device, handle);
    }

    Status close(Handle handle) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        {
            std::lock_guard held(lock_);
            open_.erase(context);
        }
        const int closed = ftdi_usb_close(context);  // fails on a device that is gone
        ftdi_free(context);
        return closed < 0 ? IoError : Ok;
    }

    Status reset(Handle handle) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        return ftdi_usb_reset(context) < 0 ? IoError : Ok;
    }

    Status setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t writeMs) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        context->usb_read_timeout = static_cast<int>(std::min<std::uint32_t>(readMs, INT_MAX));
        context->usb_write_timeout = static_cast<int>(std::min<std::uint32_t>(writeMs, INT_MAX));
        return Ok;
    }

    Status queueStatus(Handle handle, std::uint32_t& rxQueued) override
    {
        // Asking for the modem status tells whether the device still answers.
        std::uint16_t ignored = 0;
        const Status status = modemStatus(handle, ignored);
        if (status == Ok)
            rxQueued = 0;
        return status;
    }

    Status write(Handle handle, const void* data, std::uint32_t count,
                 std::uint32_t& written) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        if (data == nullptr || count > static_cast<std::uint32_t>(INT_MAX))
            return InvalidParameter;
        const int sent = ftdi_write_data(context, static_cast<const unsigned char*>(data),
                                         static_cast<int>(count));
        if (sent < 0)
            return IoError;
        written = static_cast<std::uint32_t>(sent);
        return Ok;
    }

    Status setBaudRate(Handle handle, std::uint32_t baud) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        if (baud > static_cast<std::uint32_t>(INT_MAX))
            return InvalidParameter;
        const int set = ftdi_set_baudrate(context, static_cast<int>(baud));
        return set == -1 ? InvalidParameter : set < 0 ? IoError : Ok;
    }

    Status setLineProperties(Handle handle, int dataBits, StopBits stopBits, Parity parity) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        if (dataBits != 7 && dataBits != 8)
            return InvalidParameter;
        const Line line{dataBits == 7 ? BITS_7 : BITS_8, stopBits == StopBits::Two ? STOP_BIT_2 : STOP_BIT_1,
                        parity == Parity::Odd ? ODD : parity == Parity::Even ? EVEN : NONE};
        if (ftdi_set_line_property2(context, line.bits, line.stop, line.parity, BREAK_OFF) < 0)
            return IoError;
        std::lock_guard held(lock_);
        open_[context] = line;
        return Ok;
    }

    Status setNoFlowControl(Handle handle) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        return ftdi_setflowctrl(context, SIO_DISABLE_FLOW_CTRL) < 0 ? IoError : Ok;
    }

    Status clearRts(Handle handle) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        return ftdi_setrts(context, 0) < 0 ? IoError : Ok;
    }

    Status setBreak(Handle handle, bool on) override
    {
        Line line;
        ftdi_context* context = find(handle, &line);
        if (context == nullptr)
            return InvalidHandle;
        return ftdi_set_line_property2(context, line.bits, line.stop, line.parity, on ? BREAK_ON : BREAK_OFF) < 0
                   ? IoError
                   : Ok;
    }

    Status setMinimumLatency(Handle handle) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        return ftdi_set_latency_timer(context, 1) < 0 ? IoError : Ok;
    }

    Status modemStatus(Handle handle, std::uint16_t& status) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        unsigned short polled = 0;
        if (ftdi_poll_modem_status(context, &polled) < 0)
            return IoError;
        status = polled;
        return Ok;
    }

    Status read(Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                std::chrono::milliseconds timeout) override
    {
        ftdi_context* context = find(handle);
        if (context == nullptr)
            return InvalidHandle;
        if (data == nullptr || count > static_cast<std::uint32_t>(INT_MAX))
            return InvalidParameter;
        // libftdi returns what has come so far, often nothing: ask again until the time is up.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        auto* bytes = static_cast<unsigned char*>(data);
        std::uint32_t got = 0;
        while (got < count) {
            const int n = ftdi_read_data(context, bytes + got, static_cast<int>(count - got));
            if (n < 0)
                return IoError;
            got += static_cast<std::uint32_t>(n);
            if (got < count && std::chrono::steady_clock::now() >= deadline)
                break;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        received = got;
        return Ok;
    }

private:
    struct Line {
        ftdi_bits_type bits = BITS_8;
        ftdi_stopbits_type stop = STOP_BIT_1;
        ftdi_parity_type parity = NONE;
    };

    // Description and serial number of a listed device; false when they cannot be read.
    static bool strings(const Listing& listing, libusb_device* device, std::string* description,
                        std::string* serial)
    {
        char product[256] = {};
        char number[256] = {};
        if (device == nullptr || ftdi_usb_get_strings2(listing.context(), device, nullptr, 0, product,
                                                       sizeof product, number, sizeof number) < 0)
            return false;
        if (description != nullptr)
            *description = product;
        if (serial != nullptr)
            *serial = number;
        return true;
    }

    Status openListed(Listing& listing, libusb_device* device, Handle& handle)
    {
        // Detaches the kernel's serial driver and claims the interface.
        if (ftdi_usb_open_dev(listing.context(), device) < 0)
            return DeviceNotOpened;
        ftdi_context* context = listing.take();
        std::lock_guard held(lock_);
        open_.emplace(context, Line{});
        handle = reinterpret_cast<Handle>(context);
        return Ok;
    }

    void remember(int count, const std::optional<std::string>& picture)
    {
        std::lock_guard held(lock_);
        emptyBusPicture_ = count == 0 ? picture : std::nullopt;
    }

    // Device `index` of a fresh listing.
    static Status listedDevice(const Listing& listing, long long index, libusb_device*& device)
    {
        if (!listing.ok())
            return IoError;
        device = listing.device(index);
        return device != nullptr ? Ok : DeviceNotFound;
    }

    // True while the buses look as they did when a listing last found no interface.
    bool knownEmpty() const
    {
        std::optional<std::string> remembered;
        {
            std::lock_guard held(lock_);
            remembered = emptyBusPicture_;
        }
        return remembered.has_value() && usbBusPicture() == remembered;
    }

    // Only handles this backend gave out and has not closed are used, so a stale or foreign
    // handle is refused instead of being dereferenced. `line` receives its line properties.
    ftdi_context* find(Handle handle, Line* line = nullptr) const
    {
        auto* context = reinterpret_cast<ftdi_context*>(handle);
        std::lock_guard held(lock_);
        const auto it = open_.find(context);
        if (it == open_.end())
            return nullptr;
        if (line != nullptr)
            *line = it->second;
        return context;
    }

    std::mutex listingTurn_;   // held through a listing or an open
    mutable std::mutex lock_;  // guards the two below
    std::unordered_map<ftdi_context*, Line> open_;
    std::optional<std::string> emptyBusPicture_;
};

}  // namespace

Driver& systemDriver()
{
    static LibFtdiDriver driver;
    return driver;
}

}  // namespace ftdi
