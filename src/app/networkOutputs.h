// The setups of the network DMX outputs that the options switch on, for this machine.
#pragma once

#include <optional>

#include "app/commandLine.h"
#include "app/outputChanges.h"
#include "netdmx/networkOutput.h"

// The setup of one network output: sACN or Art-Net (`key`) alone, on the interface it names. Each
// says when the input is held (the outputs' owner says each such line once). Nothing when sACN
// can have no CID (said on standard error). A key of the USB kind is not one.
std::optional<netdmx::NetworkSetup> NetworkSetupFor(const BridgeOptions& options, const OutputKey& key);
