// The network DMX cases that both programs pass, the Linux program and the Windows program under
// Wine (networkDmxSharedCases.cpp). Each test executable instantiates them for its own program.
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

// The single cases, for one program.
class NetworkDmxOf : public NetworkDmx, public ::testing::WithParamInterface<Program> {
protected:
    NetworkDmxOf() : NetworkDmx(GetParam()) {}

public:
    static std::string name(const ::testing::TestParamInfo<Program>& info) { return nameOf(info.param); }
};

}  // namespace netdmxTest
