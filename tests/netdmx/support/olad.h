// OLA's daemon olad as the independent peer of the network DMX tests: a receiver (an sACN
// receiver, or an Art-Net node) in the node-side namespace whose universes the tests read back,
// or a sender in the bridge-side namespace for proving the harness itself.
//
// olad refuses to run as root: it runs as the user nobody, with a configuration folder of its own
// (in sharedTemporaryFolder(), which nobody can reach) that it may read but not write (so olad
// keeps to what the harness wrote), every plugin but the one under test switched off, and its
// ports patched in ola-port.conf:
//   "<plugin>-<device>-<I|O>-<port> = <universe>", E1.31 is plugin 11 and Art-Net plugin 2, the
//   device is 1; I is an input port (data from the network into an olad universe), O an output.
// Universe numbers: an E1.31 port patched to olad universe U sends or receives sACN universe U;
// an Art-Net port patched to olad universe U serves Port-Address net<<8 | subnet<<4 | (U & 0x0F),
// net and subnet being the node's (ola-artnet.conf). So the harness patches olad universes of the
// same numbers as the sACN universes or Port-Addresses, and both Port-Addresses must share net
// and sub-net (one Art-Net node).
//
// What olad's Art-Net node says in its ArtPollReply (to the directed broadcast address, when it
// starts, when its ports change and for every ArtPoll): NetSwitch and SubSwitch from its
// configuration; NumPorts 4; PortTypes 0xC0 (output and input) on all four ports, patched or
// not; on the ports with an input patch GoodOutput 0x80 and SwOut subnet<<4 | universe nibble;
// on those with an output patch SwIn the same; the other ports SwOut and SwIn subnet<<4,
// GoodInput 0x08 (disabled); BindIp its own address; BindIndex 0. So a controller that takes
// each port with PortTypes bit 7 as an output also finds net:subnet:0 on every olad of that net
// and sub-net, a sending olad included: a test that must not find olad under a Port-Address
// gives it another net or sub-net. A sending olad polls when it starts and then now and again,
// and sends ArtDmx to the nodes whose replies list its Port-Addresses, only as many channels as
// were set (rounded up to an even count).
//
// olad's web server (port 9090 of the namespace's loopback) answers GET /get_dmx?u=U with
// {"dmx": [levels...], "error": ""}: the levels as long as the last data that arrived ([] before
// any), or an error such as "Universe doesn't exist" for a universe with no port patched.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "childProcess.h"
#include "testNetwork.h"

namespace netdmxTest {

enum class Protocol { Sacn, Artnet };
enum class Role { Receiver, Sender };

struct OladSettings {
    Protocol protocol = Protocol::Sacn;
    Role role = Role::Receiver;
    // sACN universes (1..63999), or Art-Net Port-Addresses (0..32767) of one net and sub-net;
    // olad's universes carry the same numbers.
    std::array<std::uint16_t, 2> universes{1, 2};
};

class Olad {
public:
    // An olad in `host`'s namespace, using `host`'s interface. Makes nothing until start().
    Olad(const TestNetwork& network, LinkEnd host, OladSettings settings);
    ~Olad();  // stops olad (SIGTERM, at most 5 s, then SIGKILL) and removes its configuration
    Olad(const Olad&) = delete;
    Olad& operator=(const Olad&) = delete;

    // Writes the configuration, starts olad and waits, at most 10 s, until both universes have
    // their port.
    bool start(std::string& error);

    // The levels olad holds for `universe`: as many as the last data that arrived (none before
    // any); nullopt, with the reason in `error` when given, if olad does not answer or has no
    // such universe.
    std::optional<std::vector<std::uint8_t>> levels(std::uint16_t universe, std::string* error = nullptr) const;
    // Waits, at most `timeout`, until olad holds `expected` for `universe` (compared over the
    // length of `expected`).
    bool waitForLevels(std::uint16_t universe, const std::vector<std::uint8_t>& expected,
                       std::chrono::milliseconds timeout) const;
    // Sets the levels of one of a sender's universes (ola_set_dmx).
    bool setLevels(std::uint16_t universe, const std::vector<std::uint8_t>& levels, std::string& error) const;

    std::string log() const;  // what olad printed so far

private:
    bool writeConfiguration(std::string& error) const;

    const TestNetwork& network_;
    LinkEnd host_;
    OladSettings settings_;
    std::string folder_;
    std::unique_ptr<runner::ChildProcess> process_;
};

}  // namespace netdmxTest
