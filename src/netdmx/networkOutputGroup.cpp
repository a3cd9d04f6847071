#include "netdmx/networkOutputGroup.h"

#include <algorithm>

namespace netdmx {

std::vector<NetworkSetup> SetupsPerInterface(const NetworkSetup& protocols, const std::vector<std::string>& sacnInterfaces,
                                             const std::vector<std::string>& artnetInterfaces)
{
    const auto names = [](const std::vector<std::string>& list, const std::string& interface) {
        return std::ranges::find(list, interface) != list.end();
    };
    std::vector<std::string> interfaces;
    for (const auto* list : {&sacnInterfaces, &artnetInterfaces})
        for (const std::string& interface : *list)
            if (!names(interfaces, interface))
                interfaces.push_back(interface);
    std::vector<NetworkSetup> setups;
    for (const std::string& interface : interfaces) {
        NetworkSetup setup = protocols;
        setup.interface = interface;
        if (!names(sacnInterfaces, interface))
            setup.sacn.reset();
        if (!names(artnetInterfaces, interface))
            setup.artnet.reset();
        if (setup.sacn || setup.artnet)
            setups.push_back(std::move(setup));
    }
    for (std::size_t i = 0; i < setups.size(); ++i) {
        setups[i].severalInterfaces = setups.size() > 1;
        setups[i].saysHold = i == 0;
    }
    return setups;
}

NetworkOutputGroup::NetworkOutputGroup(std::vector<NetworkSetup> setups, const NetworkOutput::Say& say)
{
    for (NetworkSetup& setup : setups)
        outputs_.push_back(std::make_unique<NetworkOutput>(std::move(setup), say));
}

void NetworkOutputGroup::handOver(const std::uint8_t* channels)
{
    for (const auto& output : outputs_)
        output->handOver(channels);
}

void NetworkOutputGroup::stop()
{
    for (const auto& output : outputs_)
        output->stop();
}

}  // namespace netdmx
