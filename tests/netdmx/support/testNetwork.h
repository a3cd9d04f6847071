// Two test hosts for the network DMX tests: a "bridge side" and a "node side" network namespace,
// joined by a veth pair, so that multicast and broadcast never reach the machine's real
// interfaces, and on demand by a second veth pair: two networks between the same hosts. The
// first link gets 198.18.x.1/24 (bridge side) and 198.18.x.2/24 (node side), the second
// 198.19.x.1/24 and 198.19.x.2/24, each with its broadcast address; the loopbacks are up, and
// there is no default route.
//
// Names carry this process's id: namespaces "lumeto-netns-<pid>-<n>-bridge" and "…-node"; the
// interfaces are made inside the namespaces, so their names ("veth-bridge" and "veth-node",
// "veth-bridge2" and "veth-node2") meet no one else's. Making a network cleans up first what runs of dead processes left behind (a test
// that was killed runs no destructor): their namespaces, what still ran in them, and their
// folders "/tmp/lumeto-netns-<pid>-…". Needs root; without it unavailableReason() says so.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "childProcess.h"
#include "toolRun.h"

namespace netdmxTest {

// One end of a link between the namespaces.
struct LinkEnd {
    std::string ns;         // network namespace, for `ip netns exec` and inNamespace()
    std::string interface;  // the veth's name inside it
    std::string address;    // its IPv4 address, dotted; the prefix is /24
};

class TestNetwork {
public:
    TestNetwork();
    ~TestNetwork();  // ends what still runs in the namespaces and deletes them
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Why this machine cannot make the network (not root), or empty: a reason to skip.
    static std::string unavailableReason();

    bool create(std::string& error);

    // The ends of link 0 (made by create()) or 1 (made by addSecondLink()).
    const LinkEnd& bridgeSide(int link = 0) const { return bridge_.at(static_cast<std::size_t>(link)); }
    const LinkEnd& nodeSide(int link = 0) const { return node_.at(static_cast<std::size_t>(link)); }
    // The directed broadcast address of a link: 198.18.x.255, or 198.19.x.255 for link 1.
    std::string broadcastAddress(int link = 0) const;

    // The command that runs argv in namespace `ns`: `ip netns exec ns argv…`, which becomes argv's
    // own process.
    static std::vector<std::string> commandIn(const std::string& ns, const std::vector<std::string>& argv);
    // Starts argv in namespace `ns` (`ip netns exec`), as ChildProcess::start does, and returns once
    // it runs there (or has ended); nullptr with the reason when it cannot start.
    std::unique_ptr<runner::ChildProcess> start(const std::string& ns, const std::vector<std::string>& argv,
                                                const std::vector<std::pair<std::string, std::string>>& environment,
                                                std::string& error) const;
    // Runs argv in namespace `ns` to its end (at most a minute).
    runner::ToolRun run(const std::string& ns, const std::vector<std::string>& argv) const;

    // Takes one end of a link down or up again. The node side down: the bridge side sees its
    // carrier go, and Linux still takes datagrams there (and drops them). The bridge side down:
    // its sends fail, its address stays.
    bool setLinkUp(const LinkEnd& end, bool up, std::string& error);
    // Removes the bridge side's address of link 0 from its interface, or gives it back.
    bool setBridgeAddress(bool present, std::string& error);
    // Gives the bridge side's address of link 0 the prefix length /24 or /25 (the node side stays
    // in both): the address stays, its subnet changes.
    bool setBridgePrefix(int prefix, std::string& error);
    // Gives the node side of link 0 one more address, 198.18.x.<host>/24, as a further host on
    // that network has (a second show player, say), and returns it; empty, with the reason, when
    // it cannot.
    std::string addNodeAddress(int host, std::string& error);
    // Makes link 1, the second veth pair between the namespaces, addressed and up: before the
    // program under test starts (two networks) or while it runs (an interface that appears).
    bool addSecondLink(std::string& error);

private:
    bool ip(const std::vector<std::string>& args, std::string& error) const;
    bool link(const LinkEnd& a, const LinkEnd& b, std::string& error) const;

    int subnet_;  // x of 198.18.x.0/24 and 198.19.x.0/24
    std::array<LinkEnd, 2> bridge_, node_;  // of link 0 and link 1
    bool created_ = false;
};

// The prefix of everything a test process of this id makes: "lumeto-netns-<pid>-".
std::string runPrefix(int pid);

// A temporary folder that the harness's programs of another user (olad, as nobody) can enter:
// the usual one ($TMPDIR) when every folder on its way lets others pass, else /tmp or /var/tmp.
// A TMPDIR private to root (mode 0700, as libpam-tmpdir makes it) is no place for nobody.
std::filesystem::path sharedTemporaryFolder();

}  // namespace netdmxTest
