// The network DMX outputs that the command line switches on, set up for this machine and started.
#pragma once

#include <memory>

#include "app/commandLine.h"
#include "netdmx/networkOutput.h"

class TmainForm;

// Nothing when no network output is switched on. Their lines go to standard error, and those
// about nodes and failures to `form`'s log too, which must outlive the output.
std::unique_ptr<netdmx::NetworkOutput> StartNetworkOutputs(const BridgeOptions& options, TmainForm& form);
