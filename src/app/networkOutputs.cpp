#include "app/networkOutputs.h"

#include "app/mainUnit.h"
#include "netdmx/artnetProtocol.h"
#include "netdmx/sacnProtocol.h"
#include "netdmx/sourceCid.h"
#include "netdmx/sourceName.h"
#include "platform/sys/hostAddress.h"
#include "version/projectVersion.h"

namespace {

// The CID given, or this machine's and user's; nothing when none can be made.
std::optional<netdmx::Uuid> sacnCid(const SacnSettings& sacn, Reporter& reporter)
{
    if (sacn.cid)
        return *sacn.cid;
    const std::optional<netdmx::SourceCid> own = netdmx::ThisSourceCid();
    if (!own) {
        reporter.say("sACN: no CID can be made on this system; give one with --sacn-cid. sACN stays off",
                     ReportTo::StandardError);
        return std::nullopt;
    }
    if (own->basis == netdmx::SourceCid::Basis::HostName)
        reporter.say("sACN: this machine's identity cannot be read, so the CID comes from the host name and the "
                     "user, and changes with the host name",
                     ReportTo::StandardError);
    return own->cid;
}

std::unique_ptr<netdmx::ProtocolOutput> protocolOf(OutputKey::Kind kind, const BridgeOptions& options,
                                                   Reporter& reporter, netdmx::TakeDatagram consoles)
{
    const bool several = SeveralInterfaces(options);
    if (kind == OutputKey::Kind::Artnet) {
        const int version[] = {LUMETO_VERSION_NUMBERS};
        const auto firmware = static_cast<std::uint16_t>(version[0] << 8 | version[1]);
        return std::make_unique<netdmx::ArtnetProtocol>(options.artnet, firmware, several, reporter,
                                                        std::move(consoles));
    }
    const auto cid = sacnCid(options.sacn, reporter);
    if (!cid)
        return nullptr;
    std::string host;
    sys::hostName(host);
    return std::make_unique<netdmx::SacnProtocol>(options.sacn, netdmx::SacnSource{*cid, netdmx::SacnSourceName(host)},
                                                  several, reporter, std::move(consoles));
}

}  // namespace

std::vector<std::string> NetworkCards(OutputKey::Kind kind, const BridgeOptions& options)
{
    return kind == OutputKey::Kind::Sacn ? SacnInterfaces(options) : ArtnetInterfaces(options);
}

std::unique_ptr<netdmx::NetworkOutput> StartNetworkOutput(OutputKey::Kind kind, const BridgeOptions& options,
                                                          netdmx::NetworkCommon& common, Reporter& reporter,
                                                          netdmx::TakeDatagram consoles)
{
    std::unique_ptr<netdmx::ProtocolOutput> protocol = protocolOf(kind, options, reporter, std::move(consoles));
    if (!protocol)
        return nullptr;
    return std::make_unique<netdmx::NetworkOutput>(
        std::move(protocol), netdmx::NetworkOutput::Cards{NetworkCards(kind, options), &TmainForm::GetLocalAddress},
        common, reporter);
}
