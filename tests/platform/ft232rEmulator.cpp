#include "ft232rEmulator.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Device descriptor (FT232R: 0403:6001, bcdDevice 0x0600) and one configuration with one
// vendor-specific interface and bulk endpoints 0x81 (IN) and 0x02 (OUT), as sysfs shows them
// in the "descriptors" attribute.
constexpr std::uint8_t Descriptors[] = {
    18, 1, 0x00, 0x02, 0x00, 0x00, 0x00, 8, 0x03, 0x04, 0x01, 0x60, 0x00, 0x06, 1, 2, 3, 1,
    9, 2, 32, 0, 1, 1, 0, 0xA0, 45,
    9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2,
    7, 5, 0x81, 2, 64, 0, 0,
    7, 5, 0x02, 2, 64, 0, 0,
};

constexpr std::uint8_t RequestGetDescriptor = 0x06;
constexpr std::uint8_t StringDescriptor = 0x03;
constexpr std::uint8_t VendorIn = 0xC0;
constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t ModemStatus[] = {0x01, 0x60};  // CTS idle; transmitter holding register and transmitter empty
constexpr std::uint8_t TransmitterBusy = 0x00;         // line status while bytes are still on the wire
// One byte on the wire at 250 kbaud with 8 data bits and 2 stop bits (11 bits of 4 µs).
constexpr std::chrono::microseconds ByteTime{44};
constexpr std::size_t PacketSize = 64;               // of bulk IN, the two status bytes included
constexpr std::uint8_t WidgetSerialAnswer[] = {0x7E, 10, 4, 0, 0x78, 0x56, 0x34, 0x12, 0xE7};
constexpr std::uint8_t WidgetParametersAnswer[] = {0x7E, 3, 5, 0, 4, 1, 9, 1, 40, 0xE7};
constexpr std::uint8_t PollModemStatus = 0x05;
constexpr std::size_t SetupSize = 8;

std::string hex(const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

struct Ft232rTestbed::Device {
    int number = 0;
    std::string serial;
    std::string product;
    std::string sysPath;
    std::string devNode;
    UMockdevIoctlBase* handler = nullptr;

    // Touched by the test bed's worker thread (the handler) and the test thread.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::uint8_t> bulk;
    std::deque<UMockdevIoctlData*> completed;  // URBs waiting to be reaped, referenced
    bool gone = false;
    int failingBulkOut = 0;  // bulk OUT transfers still to fail
    bool widget = false;
    std::deque<std::uint8_t> toRead;  // bulk IN data not yet read
    std::vector<Control> controls;
    std::vector<Bulk> bulkWrites;
    Clock::time_point wireBusyUntil{};  // the bytes written so far have left the wire by then

    ~Device()
    {
        for (UMockdevIoctlData* urb : completed)
            g_object_unref(urb);
    }

    // Fills a control transfer: `buffer` is the setup packet followed by the data stage.
    int control(std::uint8_t* buffer, int bufferLength)
    {
        if (bufferLength < static_cast<int>(SetupSize))
            return 0;
        const std::uint8_t requestType = buffer[0];
        const std::uint8_t request = buffer[1];
        const int value = buffer[2] | buffer[3] << 8;
        const int length = std::min<int>(buffer[6] | buffer[7] << 8, bufferLength - static_cast<int>(SetupSize));
        std::uint8_t* data = buffer + SetupSize;
        if (requestType == 0x80 && request == RequestGetDescriptor && (value >> 8) == StringDescriptor)
            return stringDescriptor(value & 0xFF, data, length);
        if (requestType == VendorIn && request == PollModemStatus && length >= 2) {
            std::memcpy(data, ModemStatus, sizeof ModemStatus);
            if (Clock::now() < wireBusyUntil)
                data[1] = TransmitterBusy;
            return 2;
        }
        if (requestType == VendorOut)
            controls.push_back({request, static_cast<std::uint16_t>(value),
                                static_cast<std::uint16_t>(buffer[4] | buffer[5] << 8), Clock::now()});
        if (requestType & 0x80) {
            std::memset(data, 0, static_cast<std::size_t>(length));
            return length;
        }
        return 0;  // vendor OUT requests (reset, baud rate, ...) just succeed
    }

    int stringDescriptor(int index, std::uint8_t* data, int length) const
    {
        if (index == 0) {
            const std::uint8_t languages[] = {4, StringDescriptor, 0x09, 0x04};
            const int n = std::min<int>(length, sizeof languages);
            std::memcpy(data, languages, static_cast<std::size_t>(n));
            return n;
        }
        const std::string text = index == 1 ? "FTDI" : index == 2 ? product : serial;
        std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()), StringDescriptor};
        for (char c : text) {
            descriptor.push_back(static_cast<std::uint8_t>(c));
            descriptor.push_back(0);
        }
        const int n = std::min<int>(length, static_cast<int>(descriptor.size()));
        std::memcpy(data, descriptor.data(), static_cast<std::size_t>(n));
        return n;
    }

    // A widget answers its two questions.
    void answer(const std::vector<std::uint8_t>& written)
    {
        if (written == std::vector<std::uint8_t>{0x7E, 10, 0, 0, 0xE7})
            toRead.insert(toRead.end(), std::begin(WidgetSerialAnswer), std::end(WidgetSerialAnswer));
        else if (written == std::vector<std::uint8_t>{0x7E, 3, 2, 0, 0, 0, 0xE7})
            toRead.insert(toRead.end(), std::begin(WidgetParametersAnswer), std::end(WidgetParametersAnswer));
    }

    // A bulk IN transfer as the chip makes it: each packet the two status bytes, then data.
    int bulkIn(std::uint8_t* buffer, int length)
    {
        int filled = 0;
        while (filled + 2 <= length) {
            std::memcpy(buffer + filled, ModemStatus, sizeof ModemStatus);
            filled += 2;
            const int n = std::min<int>({length - filled, static_cast<int>(PacketSize) - 2,
                                         static_cast<int>(toRead.size())});
            std::copy_n(toRead.begin(), n, buffer + filled);
            toRead.erase(toRead.begin(), toRead.begin() + n);
            filled += n;
            if (toRead.empty())
                break;
        }
        return filled;
    }

    // usbfs requests, on the test bed's worker thread.
    bool ioctl(UMockdevIoctlClient* client)
    {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::lock_guard lock(mutex);
        if (gone) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        }
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
            const std::uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            std::memcpy(caps->data, &value, sizeof value);
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(caps);
            return true;
        }
        case USBDEVFS_SUBMITURB:
            submit(client, arg);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY: {
            if (completed.empty()) {
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return true;
            }
            UMockdevIoctlData* urb = completed.front();
            completed.pop_front();
            UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
            umockdev_ioctl_data_set_ptr(target, 0, urb);
            umockdev_ioctl_client_complete(client, 0, 0);
            g_object_unref(target);
            g_object_unref(urb);
            return true;
        }
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:  // no kernel driver is bound, so there is none to detach
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return true;
        case USBDEVFS_DISCARDURB:  // every URB completes at once, so none is left to discard
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_RESET:
        case USBDEVFS_CLEAR_HALT:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
        }
    }

    // Completes the URB at once; libusb reaps it with the next REAPURBNDELAY.
    void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg)
    {
        UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        UMockdevIoctlData* bufferData = nullptr;
        if (urb->buffer_length > 0)
            bufferData = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                     static_cast<gsize>(urb->buffer_length), nullptr);
        urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        std::uint8_t* buffer = bufferData != nullptr ? bufferData->data : nullptr;
        urb->status = 0;
        urb->actual_length = 0;
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL && buffer != nullptr) {
            urb->actual_length = control(buffer, urb->buffer_length);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80) == 0 && failingBulkOut > 0) {
            --failingBulkOut;
            urb->status = -EPROTO;
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80) == 0 && buffer != nullptr) {
            bulk.insert(bulk.end(), buffer, buffer + urb->buffer_length);
            const auto now = Clock::now();
            bulkWrites.push_back({std::vector<std::uint8_t>(buffer, buffer + urb->buffer_length), now});
            wireBusyUntil = std::max(now, wireBusyUntil) + ByteTime * urb->buffer_length;
            if (widget)
                answer(bulkWrites.back().bytes);
            urb->actual_length = urb->buffer_length;
            changed.notify_all();
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && buffer != nullptr) {
            urb->actual_length = bulkIn(buffer, urb->buffer_length);
        }
        if (bufferData != nullptr)
            g_object_unref(bufferData);
        completed.push_back(urbData);
        umockdev_ioctl_client_complete(client, 0, 0);
    }
};

struct Ft232rTestbed::Impl {
    UMockdevTestbed* testbed = nullptr;
    std::vector<std::unique_ptr<Device>> devices;
    int nextNumber = 2;  // 1 is the root hub's
};

namespace {

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device)
{
    return static_cast<Ft232rTestbed::Device*>(device)->ioctl(client);
}

}  // namespace

Ft232rTestbed::Ft232rTestbed()
    : impl_(std::make_unique<Impl>())
{
    impl_->testbed = umockdev_testbed_new();
}

Ft232rTestbed::~Ft232rTestbed()
{
    for (auto& d : impl_->devices) {
        umockdev_testbed_detach_ioctl(impl_->testbed, d->devNode.c_str(), nullptr);
        g_object_unref(d->handler);
    }
    g_object_unref(impl_->testbed);
}

bool Ft232rTestbed::active()
{
    return umockdev_in_mock_environment();
}

int Ft232rTestbed::plug(const std::string& serial, const std::string& product)
{
    auto d = std::make_unique<Device>();
    d->number = impl_->nextNumber++;
    d->serial = serial;
    d->product = product;
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03d", d->number);
    d->devNode = std::string("/dev/") + node;
    const std::string name = "1-" + std::to_string(d->number - 1);
    d->sysPath = "/sys/devices/usb1/" + name;
    const std::string record =
        "P: /devices/usb1/" + name + "\n"
        "N: " + node + "\n"
        "E: SUBSYSTEM=usb\n"
        "E: DEVTYPE=usb_device\n"
        "E: DEVNAME=" + d->devNode + "\n"
        "E: BUSNUM=001\n"
        "E: DEVNUM=" + std::string(node).substr(12) + "\n"
        "A: busnum=1\\n\n"
        "A: devnum=" + std::to_string(d->number) + "\\n\n"
        "A: speed=12\\n\n"
        "A: bConfigurationValue=1\\n\n"
        "A: idVendor=0403\\n\n"
        "A: idProduct=6001\\n\n"
        "A: serial=" + serial + "\\n\n"
        "A: dev=189:" + std::to_string(d->number - 1) + "\\n\n"
        "H: descriptors=" + hex(Descriptors, sizeof Descriptors) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("cannot add emulated device: " + message);
    }
    d->handler = umockdev_ioctl_base_new();
    g_signal_connect(d->handler, "handle-ioctl", G_CALLBACK(onIoctl), d.get());
    if (!umockdev_testbed_attach_ioctl(impl_->testbed, d->devNode.c_str(), d->handler, &error)) {
        const std::string message = error != nullptr ? error->message : "unknown";
        g_clear_error(&error);
        g_object_unref(d->handler);
        throw std::runtime_error("cannot attach usbfs handler: " + message);
    }
    const int number = d->number;
    const std::string sysPath = d->sysPath;
    impl_->devices.push_back(std::move(d));
    umockdev_testbed_uevent(impl_->testbed, sysPath.c_str(), "add");  // to libudev's monitors
    return number;
}

void Ft232rTestbed::unplug(int number)
{
    Device& d = device(number);
    {
        std::lock_guard lock(d.mutex);
        d.gone = true;
    }
    umockdev_testbed_remove_device(impl_->testbed, d.sysPath.c_str());  // sends the "remove" uevent
}

void Ft232rTestbed::actAsWidget(int number)
{
    Device& d = device(number);
    std::lock_guard lock(d.mutex);
    d.widget = true;
}

std::vector<Ft232rTestbed::Control> Ft232rTestbed::controls(int number) const
{
    Device& d = device(number);
    std::lock_guard lock(d.mutex);
    return d.controls;
}

std::vector<Ft232rTestbed::Bulk> Ft232rTestbed::bulkWrites(int number) const
{
    Device& d = device(number);
    std::lock_guard lock(d.mutex);
    return d.bulkWrites;
}

void Ft232rTestbed::failBulkOut(int number, int count)
{
    Device& d = device(number);
    std::lock_guard lock(d.mutex);
    d.failingBulkOut = count;
}

std::vector<std::uint8_t> Ft232rTestbed::received(int number) const
{
    Device& d = device(number);
    std::lock_guard lock(d.mutex);
    return d.bulk;
}

bool Ft232rTestbed::waitForReceived(int number, std::size_t count, std::chrono::milliseconds timeout) const
{
    Device& d = device(number);
    std::unique_lock lock(d.mutex);
    return d.changed.wait_for(lock, timeout, [&] { return d.bulk.size() >= count; });
}

Ft232rTestbed::Device& Ft232rTestbed::device(int number) const
{
    for (auto& d : impl_->devices)
        if (d->number == number)
            return *d;
    throw std::out_of_range("no emulated device " + std::to_string(number));
}

// GLib synchronises the test bed's worker thread with futex-based mutexes that ThreadSanitizer
// cannot see, so it reports races inside umockdev and GLib that are not there. A device plugged in
// while libusb's event thread watches udev meets it inside libudev (its random seed), which the
// test bed calls too. Reports with our own code alone still count.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\n"
           "race:libumockdev.so\n"
           "race:libudev.so\n";
}
