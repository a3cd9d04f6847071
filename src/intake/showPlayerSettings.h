// Which show players the receivers take frames from: the options --allow, --main, --backup and
// --failover. Plain data; the default takes every address, as the bridge always did.
#pragma once

#include <optional>
#include <vector>

#include "intake/allowList.h"
#include "intake/failover.h"
#include "netdmx/ipv4.h"

struct ShowPlayerSettings {
    std::vector<AllowedNetwork> allow;   // --allow; empty: every address (unless a main is given)
    std::optional<netdmx::Ipv4> main;    // --main: then only it and the backup are taken
    std::optional<netdmx::Ipv4> backup;  // --backup: taken while the main is silent
    int failoverMs = Failover::DefaultMs;  // --failover

    bool operator==(const ShowPlayerSettings&) const = default;
};
