#include "app/networkOutputs.h"

#include <cstdio>

#include "app/mainUnit.h"
#include "app/projectVersion.h"
#include "netdmx/sourceCid.h"
#include "netdmx/sourceName.h"
#include "platform/sys/hostAddress.h"

namespace {

// The CID given, or this machine's and user's; nothing when none can be made.
std::optional<netdmx::Uuid> sacnCid(const SacnSettings& sacn)
{
    if (sacn.cid)
        return *sacn.cid;
    const std::optional<netdmx::SourceCid> own = netdmx::ThisSourceCid();
    if (!own) {
        std::fprintf(stderr, "sACN: no CID can be made on this system; give one with --sacn-cid. sACN stays off\n");
        return std::nullopt;
    }
    if (own->basis == netdmx::SourceCid::Basis::HostName)
        std::fprintf(stderr, "sACN: this machine's identity cannot be read, so the CID comes from the host name "
                             "and the user, and changes with the host name\n");
    return own->cid;
}

}  // namespace

std::unique_ptr<netdmx::NetworkOutputGroup> StartNetworkOutputs(const BridgeOptions& options, TmainForm& form)
{
    netdmx::NetworkSetup setup;
    if (options.sacn.on) {
        if (const auto cid = sacnCid(options.sacn)) {
            std::string host;
            sys::hostName(host);
            netdmx::SacnSetup& sacn = setup.sacn.emplace();
            sacn.universes = options.sacn.universes;
            sacn.priority = static_cast<std::uint8_t>(options.sacn.priority);
            sacn.preview = options.sacn.preview;
            sacn.unicast = options.sacn.unicast;
            sacn.cid = *cid;
            sacn.sourceName = netdmx::SacnSourceName(host);
            sacn.ttl = options.sacn.ttl;
            sacn.syncUniverse = options.sacn.syncUniverse;
            sacn.claimed = options.sacn.claimed;
        }
    }
    if (options.artnet.on) {
        netdmx::ArtnetSetup& artnet = setup.artnet.emplace();
        artnet.portAddresses = options.artnet.portAddresses;
        artnet.unicast = options.artnet.unicast;
        artnet.broadcast = options.artnet.broadcast;
        artnet.sendOnly = options.artnet.sendOnly;
        artnet.sync = options.artnet.sync;
        const int version[] = {LUMETO_VERSION_NUMBERS};
        artnet.firmwareVersion = static_cast<std::uint16_t>(version[0] << 8 | version[1]);
    }
    if (!setup.sacn && !setup.artnet)
        return nullptr;
    if (options.networkHold)
        setup.hold = std::chrono::seconds(*options.networkHold);
    setup.defaultInterface = &TmainForm::GetLocalAddress;
    // A protocol's own interfaces, else those of both, else the one "Addr This PC" shows.
    const auto interfacesOf = [&](const std::vector<std::string>& own) {
        return !own.empty() ? own : !options.interfaces.empty() ? options.interfaces : std::vector<std::string>{""};
    };
    return std::make_unique<netdmx::NetworkOutputGroup>(
        netdmx::SetupsPerInterface(setup, interfacesOf(options.sacn.interfaces), interfacesOf(options.artnet.interfaces)),
        [&form](const std::string& line, bool alsoLog) {
            std::fprintf(stderr, "%s\n", line.c_str());
            if (alsoLog)
                form.AddToLog(line);
        });
}
