#include "output/usbOutputs.h"

#include <algorithm>

UsbOutputs::UsbOutputs(const std::vector<UsbInterfaceSetting>& interfaces, int openRate, ftdi::Driver& driver,
                       Reporter& reporter)
{
    for (const UsbInterfaceSetting& setting : interfaces)
        outputs_.push_back(std::make_unique<UsbInterfaceOutput>(setting, openRate, driver, reporter));
}

void UsbOutputs::handOver(const std::uint8_t* channels, bool on)
{
    for (const auto& output : outputs_)
        output->handOver(channels, on);
}

void UsbOutputs::plugged()
{
    for (const auto& output : outputs_)
        output->plugged();
}

void UsbOutputs::stop()
{
    for (const auto& output : outputs_)
        output->stop();
}

void UsbOutputs::add(std::unique_ptr<UsbInterfaceOutput> output)
{
    outputs_.push_back(std::move(output));
}

std::unique_ptr<UsbInterfaceOutput> UsbOutputs::take(const std::string& serial)
{
    const auto found = std::find_if(outputs_.begin(), outputs_.end(),
                                    [&](const auto& output) { return output->setting().serial == serial; });
    if (found == outputs_.end())
        return nullptr;
    std::unique_ptr<UsbInterfaceOutput> taken = std::move(*found);
    outputs_.erase(found);
    return taken;
}

std::optional<std::vector<ListedUsbInterface>> AttachedUsbInterfaces(ftdi::Driver& driver)
{
    std::vector<ftdi::DeviceInfo> devices;
    if (driver.listDevices(devices) != ftdi::Ok)
        return std::nullopt;
    std::vector<ListedUsbInterface> listed;
    for (const ftdi::DeviceInfo& device : devices)
        listed.push_back({device.serial, device.description});
    return listed;
}

std::string ListUsbInterfaces(ftdi::Driver& driver)
{
    const auto listed = AttachedUsbInterfaces(driver);
    return listed ? UsbListText(*listed) : "the FTDI interfaces cannot be listed\n";
}
