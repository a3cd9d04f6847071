#include "platform/ftdi/ftdiSimulated.h"

#include <algorithm>
#include <cstring>

namespace ftdi {

void SimulatedDriver::attach(const std::string& serial)
{
    std::lock_guard lock(mutex_);
    devices_.push_back({nextDeviceId_++, serial});
}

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

void SimulatedDriver::keepWrittenBytes(bool keep)
{
    std::lock_guard lock(mutex_);
    keepBytes_ = keep;
}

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
        const Status status = it->status;
        if (it->times > 0 && --it->times == 0)
            failures_.erase(it);
        return status;
    }
    return Ok;
}

Status SimulatedDriver::record(Call call, Handle handle, std::uint32_t value, Status status)
{
    calls_.push_back({call, handle, value, status});
    return status;
}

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
    if (status == Ok && (buffer == nullptr || size == 0))
        status = InvalidParameter;
    if (status == Ok && index >= devices_.size())
        status = DeviceNotFound;
    if (status == Ok) {
        const std::string& serial = devices_[index].serial;
        const std::size_t length = std::min(serial.size(), size - 1);
        std::memcpy(buffer, serial.data(), length);
        buffer[length] = '\0';
    }
    return record(Call::SerialNumber, 0, index, status);
}

Status SimulatedDriver::open(std::int32_t index, Handle& handle)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::Open);
    if (status == Ok && (index < 0 || static_cast<std::size_t>(index) >= devices_.size()))
        status = DeviceNotFound;
    // Like the vendor's driver, a device that is open already cannot be opened again.
    if (status == Ok) {
        const int id = devices_[static_cast<std::size_t>(index)].id;
        if (std::any_of(handles_.begin(), handles_.end(),
                        [id](const OpenHandle& h) { return h.deviceId == id; }))
            status = DeviceNotOpened;
    }
    Handle opened = 0;
    if (status == Ok) {
        opened = nextHandle_++;
        handles_.push_back({opened, devices_[static_cast<std::size_t>(index)].id});
        handle = opened;
    }
    return record(Call::Open, opened, static_cast<std::uint32_t>(index), status);
}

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
    Status status = injected(Call::Reset);
    bool live = false;
    if (status == Ok && lookup(handle, live) == nullptr)
        status = InvalidHandle;
    if (status == Ok && !live)
        status = IoError;
    return record(Call::Reset, handle, 0, status);
}

Status SimulatedDriver::setTimeouts(Handle handle, std::uint32_t readMs, std::uint32_t)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::SetTimeouts);
    bool live = false;
    if (status == Ok && lookup(handle, live) == nullptr)
        status = InvalidHandle;
    if (status == Ok && !live)
        status = IoError;
    return record(Call::SetTimeouts, handle, readMs, status);
}

Status SimulatedDriver::queueStatus(Handle handle, std::uint32_t& rxQueued)
{
    std::lock_guard lock(mutex_);
    Status status = injected(Call::QueueStatus);
    bool live = false;
    if (status == Ok && lookup(handle, live) == nullptr)
        status = InvalidHandle;
    if (status == Ok && !live)
        status = IoError;
    if (status == Ok)
        rxQueued = 0;
    return record(Call::QueueStatus, handle, 0, status);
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
    if (status == Ok && data == nullptr && count != 0)
        status = InvalidParameter;
    if (status == Ok) {
        written = count;
        if (keepBytes_) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            writes_.push_back({handle, std::vector<std::uint8_t>(bytes, bytes + count)});
        }
    }
    return record(Call::Write, handle, count, status);
}

}  // namespace ftdi
