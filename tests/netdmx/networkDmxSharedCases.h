// The network DMX cases that both programs pass, the Linux program and the Windows program under
// Wine (networkDmxSharedCases.cpp, networkDmxInterfaceCases.cpp, networkDmxSyncCases.cpp). Each
// test executable instantiates them for its own program.
#pragma once

#include <array>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "networkDmxFixture.h"

namespace netdmxTest {

// How the bridge sends sACN.
struct SacnCase {
    Program program;
    std::string name;
    std::array<std::uint16_t, 2> universes;  // {1, 2}: the default, no --sacn-universes
    bool unicast;                            // to olad's address, else by multicast
};

// The table of sACN cases for `program`.
std::vector<SacnCase> sacnCases(Program program);
inline void PrintTo(const SacnCase& sacn, std::ostream* out) { *out << nameOf(sacn.program) << " " << sacn.name; }

class SacnLevels : public NetworkDmx, public ::testing::WithParamInterface<SacnCase> {
protected:
    SacnLevels() : NetworkDmx(GetParam().program) {}

public:
    static std::string name(const ::testing::TestParamInfo<SacnCase>& info) { return info.param.name; }
};

// A table of cases of one test: `Case` has the `program` it runs and a `name`.
template <class Case>
class NetworkDmxCases : public NetworkDmx, public ::testing::WithParamInterface<Case> {
protected:
    NetworkDmxCases() : NetworkDmx(this->GetParam().program) {}

public:
    static std::string name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
};

// The multicast TTL that sACN's datagrams carry.
struct SacnTtlCase {
    Program program;
    std::string name;
    std::vector<std::string> options;  // beside --sacn and --interface
    int ttl;                           // the IP header's, as it arrives
};
std::vector<SacnTtlCase> sacnTtlCases(Program program);
inline void PrintTo(const SacnTtlCase& c, std::ostream* out) { *out << nameOf(c.program) << " " << c.name; }
using SacnTtl = NetworkDmxCases<SacnTtlCase>;

// sACN synchronization, by multicast or to olad's address.
struct SacnSyncCase {
    Program program;
    std::string name;
    bool unicast;
};
std::vector<SacnSyncCase> sacnSyncCases(Program program);
inline void PrintTo(const SacnSyncCase& c, std::ostream* out) { *out << nameOf(c.program) << " " << c.name; }
using SacnSync = NetworkDmxCases<SacnSyncCase>;

// The single cases, for one program.
class NetworkDmxOf : public NetworkDmx, public ::testing::WithParamInterface<Program> {
protected:
    NetworkDmxOf() : NetworkDmx(GetParam()) {}

public:
    static std::string name(const ::testing::TestParamInfo<Program>& info) { return nameOf(info.param); }
};

}  // namespace netdmxTest
