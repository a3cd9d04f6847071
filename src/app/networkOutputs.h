// The network DMX outputs that the command line switches on, set up for this machine and started,
// one on each interface that the options name.
#pragma once

#include <memory>

#include "app/commandLine.h"
#include "netdmx/networkOutputGroup.h"

class TmainForm;

// Nothing when no network output is switched on. Their lines go to standard error, and those
// about nodes, other sources and failures to `form`'s log too, which must outlive the outputs.
std::unique_ptr<netdmx::NetworkOutputGroup> StartNetworkOutputs(const BridgeOptions& options, TmainForm& form);
