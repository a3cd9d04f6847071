/*
 * Plays the FTDI driver in memory, with devices, open handles, planned failures and a log of calls
 * in place of USB hardware. A test sets the scene with attach(), detach(), queueReceived(), fail()
 * and lack(), lets the program make its driver calls, then looks at calls(), writes() and
 * openHandles(). A driver call locks mutex_, works out a status, acts only if that is Ok, and ends
 * in record(), so failed calls are logged too. The helpers available(), injected(), record(),
 * lookup(), openDevice() and onHandle() take no lock and rely on the caller holding mutex_.
 */
#include "platform/ftdi/ftdiSimulated.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace ftdi {

// The id comes from a running counter, so a device attached again under its old serial number is a
// new device, and handles from before detach() stay dead. It goes to the end of the listing, which
// leaves the indexes of the others as they were.
void SimulatedDriver::attach(const std::string& serial, const std::string& description)
{
    std::lock_guard lock(mutex_);
    devices_.push_back({nextDeviceId_++, serial, description, {}});
}

// Appends to what the device already has waiting; a serial number that matches no device drops the
// bytes silently. A read() that is waiting finds them on its next round.
void SimulatedDriver::queueReceived(const std::string& serial, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(mutex_);
    for (Device& device : devices_)
        if (device.serial == serial)
            device.received.insert(device.received.end(), bytes.begin(), bytes.end());
}

// Removes the device but leaves its handles in handles_. They fail with IoError from then on,
// still count in openHandles(), and go only with close(). Devices after it move down one index.
bool SimulatedDriver::detach(const std::string& serial)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const Device& d) { return d.serial == serial; });
    if (it == devices_.end())
        return false;
    devices_.erase(it);
    return true;
}

// A positive `times` is used up call by call, a negative one lasts until clearFailures(), and 0
// has no effect. Entries for the same call apply in the order added: IoError twice, then
// NotSupported once, fails three calls in that order, and the fourth goes through.
void SimulatedDriver::fail(Call call, Status status, int times)
{
    std::lock_guard lock(mutex_);
    failures_.push_back({call, status, times});
}

void SimulatedDriver::clearFailures()
{
    std::lock_guard lock(mutex_);
    failures_.clear();
}

// Adds to the extras already missing; an earlier call's bits stay set.
void SimulatedDriver::lack(Extras extras)
{
    std::lock_guard lock(mutex_);
    lacking_ |= extras;
}

namespace {
// The extra that a call belongs to; 0 for the seven of the bridge's own stream and the listing.
Extras extraOf(SimulatedDriver::Call call)
{
    using Call = SimulatedDriver::Call;
    switch (call) {
    case Call::OpenBySerial: return OpenBySerialCall;
    case Call::SetBaudRate: return BaudRateCall;
    case Call::SetLineProperties: return LinePropertiesCall;
    case Call::SetNoFlowControl: return FlowControlCall;
    case Call::ClearRts: return RtsCall;
    case Call::SetBreak: return BreakCall;
    case Call::SetMinimumLatency: return LatencyCall;
    case Call::ModemStatus: return ModemStatusCall;
    case Call::Read: return ReadCall;
    // A call without a case of its own belongs to no extra, so lack() cannot make it fail.
    default: return 0;
    }
}
}  // namespace

// Names only the extras that are both asked for and missing, in table order. With break and read
// missing, asking for read and baud rate gives "read".
std::string SimulatedDriver::lacking(Extras extras) const
{
    static constexpr std::pair<Extra, const char*> names[] = {
        {OpenBySerialCall, "openBySerial"}, {BaudRateCall, "setBaudRate"}, {LinePropertiesCall, "setLineProperties"},
        {FlowControlCall, "setNoFlowControl"}, {RtsCall, "clearRts"}, {BreakCall, "setBreak"},
        {LatencyCall, "setMinimumLatency"}, {ModemStatusCall, "modemStatus"}, {ReadCall, "read"}};
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [extra, name] : names)
        if ((extras & lacking_ & extra) != 0)
            text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

// The missing extra is tested first, so a call refused with NotSupported does not use up a planned
// failure.
Status SimulatedDriver::available(Call call)
{
    return (extraOf(call) & lacking_) != 0 ? NotSupported : injected(call);
}

// Affects writes() alone; the log of calls gets its entry for a write either way.
void SimulatedDriver::keepWrittenBytes(bool keep)
{
    std::lock_guard lock(mutex_);
    keepBytes_ = keep;
}

// Returns a copy, so the caller can go through it while other threads keep adding calls.
std::vector<SimulatedDriver::Record> SimulatedDriver::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<SimulatedDriver::Written> SimulatedDriver::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

// Counts failed calls as well as successful ones, since the last clearRecords().
std::size_t SimulatedDriver::count(Call call) const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [call](const Record& r) { return r.call == call; }));
}

void SimulatedDriver::clearRecords()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
    writes_.clear();
}

std::size_t SimulatedDriver::openHandles() const
{
    std::lock_guard lock(mutex_);
    return handles_.size();
}

Status SimulatedDriver::injected(Call call)
{
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->call != call || it->times == 0)
            continue;
        // Copied first, because erasing the entry below invalidates `it`.
        const Status status = it->status;
        if (it->times > 0 && --it->times == 0)
            failures_.erase(it);
        return status;
    }
    return Ok;
}

// Runs under the caller's lock, so the log's order is the order in which the calls finished.
// Handing the status back lets a caller log and return in one statement.
Status SimulatedDriver::record(Call call, Handle handle, std::uint32_t value, Status status)
{
    calls_.push_back({call, handle, value, status, std::chrono::steady_clock::now(), std::this_thread::get_id()});
    return status;
}

// Null means the handle is not open, and `live` is then left as it was. A handle whose device was
// detached is still found, with `live` false. The pointer leads into handles_, so use it only
// while the lock is held.
const SimulatedDriver::OpenHandle* SimulatedDriver::lookup(Handle handle, bool& live) const
{
    const auto it = std::find_if(handles_.begin(), handles_.end(),
                                 [handle](const OpenHandle& h) { return h.handle == handle; });
    if (it == handles_.end())
        return nullptr;
    live = std::any_of(devices_.begin(), devices_.end(),
                       [&](const Device& d) { return d.id == it->deviceId; });
    return &*it;
}

Status SimulatedDriver::countDevices(std::uint32_t& count)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::CountDevices);
    if (status == Ok)
        count = static_cast<std::uint32_t>(devices_.size());
    return record(Call::CountDevices, 0, 0, status);
}

Status SimulatedDriver::serialNumber(std::uint32_t index, char* buffer, std::size_t size)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::SerialNumber);
    // Has to come before the copy: with a size of 0, `size - 1` would wrap round to a huge length.
    if (status == Ok && (buffer == nullptr || size == 0))
        status = InvalidParameter;
    if (status == Ok && index >= devices_.size())
        status = DeviceNotFound;
    if (status == Ok) {
        const std::string& serial = devices_[index].serial;
        // Leaves room for the terminating zero: a 7-character serial number in a 5-byte buffer is
        // cut to 4 characters.
        const std::size_t length = std::min(serial.size(), size - 1);
        std::memcpy(buffer, serial.data(), length);
        buffer[length] = '\0';
    }
    return record(Call::SerialNumber, 0, index, status);
}

Status SimulatedDriver::open(std::int32_t index, Handle& handle)
{
    std::lock_guard lock(mutex_);
    // A negative index becomes one past the end, which openDevice() answers with DeviceNotFound.
    // The log keeps the index itself, so -1 shows as 0xFFFFFFFF.
    const std::size_t at = index < 0 ? devices_.size() : static_cast<std::size_t>(index);
    return openDevice(Call::Open, at, static_cast<std::uint32_t>(index), handle);
}

Status SimulatedDriver::openDevice(Call call, std::size_t index, std::uint32_t value, Handle& handle)
{
    Status status = available(call);
    if (status == Ok && index >= devices_.size())
        status = DeviceNotFound;
    // Like the vendor's driver, a device that is open already cannot be opened again.
    if (status == Ok) {
        // Compared by id, not by index or serial number, so a leftover handle of a detached device
        // does not block its successor.
        const int id = devices_[index].id;
        if (std::any_of(handles_.begin(), handles_.end(),
                        [id](const OpenHandle& h) { return h.deviceId == id; }))
            status = DeviceNotOpened;
    }
    // Stays 0 in the log when the open fails; `handle` is then left unchanged.
    Handle opened = 0;
    if (status == Ok) {
        opened = nextHandle_++;
        handles_.push_back({opened, devices_[index].id});
        handle = opened;
    }
    return record(call, opened, value, status);
}

// The order decides which status wins: missing extra, planned failure, unknown handle, detached
// device. A planned failure is thus used up even by a call on a bad handle.
Status SimulatedDriver::onHandle(Call call, Handle handle, std::uint32_t value)
{
    Status status = available(call);
    bool live = false;
    if (status == Ok && lookup(handle, live) == nullptr)
        status = InvalidHandle;
    if (status == Ok && !live)
        status = IoError;
    return record(call, handle, value, status);
}

// A planned failure is reported, yet the handle is released all the same; for an unknown handle
// InvalidHandle replaces it. Closing the handle of a detached device gives Ok, as `live` is not
// looked at.
Status SimulatedDriver::close(Handle handle)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::Close);
    bool live = false;
    if (lookup(handle, live) == nullptr) {
        status = InvalidHandle;
    } else {
        // Released whatever the status, as the real drivers do.
        std::erase_if(handles_, [handle](const OpenHandle& h) { return h.handle == handle; });
    }
    return record(Call::Close, handle, 0, status);
}

Status SimulatedDriver::reset(Handle handle)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::Reset, handle, 0);
}

// Only the read time-out is logged. Neither value changes how read() waits, since that has a
// time-out of its own.
Status SimulatedDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::SetTimeouts, handle, readMs);
}

// The status is what counts here, as a liveness poll. The queue is reported as 0 even while bytes
// from queueReceived() are waiting.
Status SimulatedDriver::queueStatus(Handle handle, std::uint32_t& rxQueued)
{
    std::lock_guard lock(mutex_);
    const Status status = onHandle(Call::QueueStatus, handle, 0);
    if (status == Ok)
        rxQueued = 0;
    return status;
}

Status SimulatedDriver::write(Handle handle, const void* data, std::uint32_t count,
                              std::uint32_t& written)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::Write);
    bool live = false;
    if (status == Ok && lookup(handle, live) == nullptr)
        status = InvalidHandle;
    if (status == Ok && !live)
        status = IoError;
    // Null data is accepted for a write of 0 bytes only.
    if (status == Ok && data == nullptr && count != 0)
        status = InvalidParameter;
    // A write that succeeds takes all the bytes at once; partial writes do not occur. On failure
    // `written` is left alone.
    if (status == Ok) {
        written = count;
        if (keepBytes_) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            writes_.push_back({handle, std::vector<std::uint8_t>(bytes, bytes + count)});
        }
    }
    return record(Call::Write, handle, count, status);
}

Status SimulatedDriver::listDevices(std::vector<DeviceInfo>& devices)
{
    std::lock_guard lock(mutex_);
    const Status status = injected(Call::ListDevices);
    if (status == Ok) {
        devices.clear();
        for (const Device& device : devices_)
            devices.push_back({device.serial, device.description});
    }
    return record(Call::ListDevices, 0, 0, status);
}

Status SimulatedDriver::openBySerial(const std::string& serial, Handle& handle)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [&](const Device& d) { return d.serial == serial; });
    // When nothing matches, the distance equals the size of the list, which openDevice() turns
    // into DeviceNotFound. With duplicate serial numbers the first one listed is meant, even if it
    // is already open.
    return openDevice(Call::OpenBySerial, static_cast<std::size_t>(it - devices_.begin()), 0, handle);
}

Status SimulatedDriver::setBaudRate(Handle handle, std::uint32_t baud)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::SetBaudRate, handle, baud);
}

Status SimulatedDriver::setLineProperties(Handle handle, int dataBits, StopBits stopBits, Parity parity)
{
    std::lock_guard lock(mutex_);
    // Packs the three settings into one readable decimal number for the log: 8 data bits, two stop
    // bits and no parity give 800 + 20 + 0 = 820; 7 data bits, one stop bit and even parity give
    // 712.
    const auto value = static_cast<std::uint32_t>(dataBits * 100 + (stopBits == StopBits::Two ? 2 : 1) * 10 +
                                                  static_cast<int>(parity));
    return onHandle(Call::SetLineProperties, handle, value);
}

Status SimulatedDriver::setNoFlowControl(Handle handle)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::SetNoFlowControl, handle, 0);
}

Status SimulatedDriver::clearRts(Handle handle)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::ClearRts, handle, 0);
}

Status SimulatedDriver::setBreak(Handle handle, bool on)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::SetBreak, handle, on ? 1 : 0);
}

Status SimulatedDriver::setMinimumLatency(Handle handle)
{
    std::lock_guard lock(mutex_);
    return onHandle(Call::SetMinimumLatency, handle, 1);
}

Status SimulatedDriver::modemStatus(Handle handle, std::uint16_t& status)
{
    std::lock_guard lock(mutex_);
    const Status result = onHandle(Call::ModemStatus, handle, 0);
    if (result == Ok)
        status = 0x6001;  // transmitter empty: the simulated wire takes no time
    return result;
}

// Polls about once a millisecond and locks anew each round, so other threads can queue bytes,
// detach the device or plan a failure while it waits. Only the final round is logged, so one read
// makes one entry.
Status SimulatedDriver::read(Handle handle, void* data, std::uint32_t count, std::uint32_t& received,
                             std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            Status status = available(Call::Read);
            bool live = false;
            const OpenHandle* open = status == Ok ? lookup(handle, live) : nullptr;
            if (status == Ok && open == nullptr)
                status = InvalidHandle;
            if (status == Ok && !live)
                status = IoError;
            if (status != Ok)
                return record(Call::Read, handle, 0, status);
            // Always finds the device: `live` was set under this same lock.
            Device& device = *std::find_if(devices_.begin(), devices_.end(),
                                           [&](const Device& d) { return d.id == open->deviceId; });
            // With 4 bytes queued and 10 asked for, it waits for the deadline and then returns Ok
            // with 4. A time-out of 0 takes what is there in the first round.
            if (device.received.size() >= count || std::chrono::steady_clock::now() >= deadline) {
                const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(device.received.size()));
                std::copy_n(device.received.begin(), n, static_cast<std::uint8_t*>(data));
                // Bytes beyond `count` stay queued for the next read.
                device.received.erase(device.received.begin(), device.received.begin() + n);
                received = n;
                return record(Call::Read, handle, n, Ok);
            }
        }
        // Sleeps outside the locked block; holding the lock here would keep queueReceived() from
        // delivering the bytes being waited for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace ftdi
