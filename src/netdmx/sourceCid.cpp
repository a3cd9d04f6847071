#include "netdmx/sourceCid.h"

#include <string>

#include "platform/sys/hostAddress.h"
#include "platform/sys/machineIdentity.h"

namespace netdmx {

std::optional<Uuid> CidOf(SourceCid::Basis basis, std::string_view machine, std::string_view user)
{
    // Neither a machine identity nor a host name nor a user name holds a '/'.
    std::string name = basis == SourceCid::Basis::MachineIdentity ? "machine-id/" : "host-name/";
    name += machine;
    name += '/';
    name += user;
    return NameBasedUuid(CidNamespace, name);
}

std::optional<SourceCid> ThisSourceCid()
{
    std::string user;
    sys::userName(user);
    SourceCid::Basis basis = SourceCid::Basis::MachineIdentity;
    std::string machine;
    if (!sys::machineIdentity(machine)) {
        basis = SourceCid::Basis::HostName;
        sys::hostName(machine);
    }
    const auto cid = CidOf(basis, machine, user);
    if (!cid)
        return std::nullopt;
    return SourceCid{*cid, basis};
}

}  // namespace netdmx
