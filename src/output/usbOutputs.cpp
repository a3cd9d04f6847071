#include "output/usbOutputs.h"

bool UsbByName = false;
UsbOutputs* NamedUsbOutputs = nullptr;

UsbOutputs::UsbOutputs(const std::vector<UsbInterfaceSetting>& interfaces, int openRate, ftdi::Driver& driver,
                       const UsbInterfaceOutput::Say& say)
{
    for (const UsbInterfaceSetting& setting : interfaces)
        outputs_.push_back(std::make_unique<UsbInterfaceOutput>(setting, openRate, driver, say));
}

void UsbOutputs::handOver(const std::uint8_t* channels, bool on)
{
    for (const auto& output : outputs_)
        output->handOver(channels, on);
}

void UsbOutputs::stop()
{
    for (const auto& output : outputs_)
        output->stop();
}

std::string ListUsbInterfaces(ftdi::Driver& driver)
{
    std::vector<ftdi::DeviceInfo> devices;
    if (driver.listDevices(devices) != ftdi::Ok)
        return "the FTDI interfaces cannot be listed\n";
    std::vector<ListedUsbInterface> listed;
    for (const ftdi::DeviceInfo& device : devices)
        listed.push_back({device.serial, device.description});
    return UsbListText(listed);
}
