// The network DMX outputs that the options switch on, for this machine: one per protocol, on the
// cards its options give.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "app/outputChanges.h"
#include "log/reporter.h"
#include "netdmx/networkCommon.h"
#include "netdmx/networkOutput.h"

// The cards that sACN or Art-Net (`kind`) sends on, as `options` name them.
std::vector<std::string> NetworkCards(OutputKey::Kind kind, const BridgeOptions& options);

// The output of sACN or Art-Net (`kind`) as `options` set it up, started; `common` and `reporter`
// outlive it. `consoles` takes what arrives at its sockets for the consoles' inputs (ArtDmx at
// Art-Net's port, unicast at sACN's), and outlives it too. Nothing when sACN can have no CID
// (said to `reporter`). A kind of USB is not one.
std::unique_ptr<netdmx::NetworkOutput> StartNetworkOutput(OutputKey::Kind kind, const BridgeOptions& options,
                                                          netdmx::NetworkCommon& common, Reporter& reporter,
                                                          netdmx::TakeDatagram consoles = {});
