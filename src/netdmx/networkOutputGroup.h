// The network outputs on several interfaces: one NetworkOutput, with its own thread, sockets,
// sequence numbers and node table, per interface, each with the protocols that send there, so
// that an interface lost on one network never holds up the others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "netdmx/networkOutput.h"

namespace netdmx {

// One setup per interface that `sacnInterfaces` or `artnetInterfaces` names (an empty name: the
// default interface), in the order first named, each with `protocols`' sACN where the sACN list
// names it and its Art-Net where the Art-Net list does; a protocol that is off names none. With
// more than one, each knows that there are several, and only the first says when the input is held.
std::vector<NetworkSetup> SetupsPerInterface(const NetworkSetup& protocols, const std::vector<std::string>& sacnInterfaces,
                                             const std::vector<std::string>& artnetInterfaces);

class NetworkOutputGroup {
public:
    // Starts an output for each setup; their lines go to `say`, from their threads.
    NetworkOutputGroup(std::vector<NetworkSetup> setups, const NetworkOutput::Say& say);

    // Hands the frame to every output. Any thread.
    void handOver(const std::uint8_t* channels);
    // Stops every output: each ends its sACN streams on its own interface. The owner's thread.
    void stop();

private:
    std::vector<std::unique_ptr<NetworkOutput>> outputs_;
};

}  // namespace netdmx
