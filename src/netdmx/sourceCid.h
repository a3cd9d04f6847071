// The CID (component identifier) that the bridge's sACN packets carry: the same on one machine
// for one user from run to run, different between machines, without a file to keep it in.
#pragma once

#include <optional>
#include <string_view>

#include "netdmx/uuid.h"

namespace netdmx {

// The namespace of our name-based CIDs, chosen once for this program:
// 3725b92f-074b-42a7-8c49-88745921cf16.
constexpr Uuid CidNamespace{0x37, 0x25, 0xb9, 0x2f, 0x07, 0x4b, 0x42, 0xa7,
                            0x8c, 0x49, 0x88, 0x74, 0x59, 0x21, 0xcf, 0x16};

struct SourceCid {
    // What the CID was made from: the machine's identity, or, where that cannot be read, the
    // host name (the caller says so on standard error: the CID then changes with the host name).
    enum class Basis { MachineIdentity, HostName };
    Uuid cid{};
    Basis basis = Basis::MachineIdentity;
};

// The version 5 UUID in CidNamespace of the machine (its identity, or else its host name) and
// `user`, the two told apart by the basis.
std::optional<Uuid> CidOf(SourceCid::Basis basis, std::string_view machine, std::string_view user);

// The CID of this machine and user, read from the system; nullopt when the system cannot
// compute SHA-1. A user name that cannot be read counts as empty.
std::optional<SourceCid> ThisSourceCid();

}  // namespace netdmx
