#include "testNetwork.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "support/testProcess.h"

namespace netdmxTest {

namespace {

namespace fs = std::filesystem;

constexpr const char* NamespaceFolder = "/run/netns";

// The process id in a name made by runPrefix(), or 0.
int pidOf(const std::string& name)
{
    const std::string head = "lumeto-netns-";
    if (name.rfind(head, 0) != 0)
        return 0;
    std::size_t end = head.size();
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
        ++end;
    const std::size_t digits = end - head.size();
    if (digits == 0 || digits > 9 || end >= name.size() || name[end] != '-')
        return 0;
    return std::stoi(name.substr(head.size(), digits));
}

bool dead(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Whether process `pid` runs in namespace `ns`: the same namespace file, as `ip netns identify` tells.
bool runsIn(int pid, const std::string& ns)
{
    struct stat own {}, named {};
    return ::stat(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), &own) == 0
           && ::stat((std::string(NamespaceFolder) + "/" + ns).c_str(), &named) == 0 && own.st_dev == named.st_dev
           && own.st_ino == named.st_ino;
}

// Kills what still runs in namespace `ns` and deletes it.
void removeNamespace(const std::string& ns)
{
    std::istringstream pids(runner::runTool({"ip", "netns", "pids", ns}).output);
    for (int pid = 0; pids >> pid;)
        ::kill(pid, SIGKILL);
    runner::runTool({"ip", "netns", "delete", ns});
}

// What test processes that are gone left behind: their namespaces and temporary folders.
void removeLeftovers()
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(NamespaceFolder, ignored)) {
        const std::string name = entry.path().filename().string();
        if (const int pid = pidOf(name); pid > 0 && dead(pid))
            removeNamespace(name);
    }
    for (const fs::path& folder : {fs::temp_directory_path(ignored), sharedTemporaryFolder()})
        for (const auto& entry : fs::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename().string();
            if (const int pid = pidOf(name); pid > 0 && dead(pid))
                fs::remove_all(entry.path(), ignored);
        }
}

}  // namespace

std::string runPrefix(int pid) { return "lumeto-netns-" + std::to_string(pid) + "-"; }

fs::path sharedTemporaryFolder()
{
    // Every folder from the root down must let others pass (the execute bit).
    const auto othersPass = [](const fs::path& folder) {
        for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
            struct stat status {};
            if (::stat(at.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || (status.st_mode & S_IXOTH) == 0)
                return false;
            if (at == at.root_path())
                break;
        }
        return true;
    };
    std::error_code ignored;
    for (const fs::path& folder : {fs::temp_directory_path(ignored), fs::path("/tmp"), fs::path("/var/tmp")})
        if (folder.is_absolute() && othersPass(folder))
            return folder;
    return fs::temp_directory_path(ignored);
}

TestNetwork::TestNetwork()
{
    // Several networks of one process, one after another or at once, get names of their own.
    static std::atomic<int> made{0};
    const int number = made++;
    const int pid = testProcess::id();
    subnet_ = (pid + number) % 256;
    const std::string prefix = runPrefix(pid) + std::to_string(number) + "-";
    const std::string x = std::to_string(subnet_);
    for (std::size_t link = 0; link < 2; ++link) {
        const std::string number = link == 0 ? "" : std::to_string(link + 1);
        const std::string subnet = "198." + std::to_string(18 + link) + "." + x + ".";
        bridge_[link] = {prefix + "bridge", "veth-bridge" + number, subnet + "1"};
        node_[link] = {prefix + "node", "veth-node" + number, subnet + "2"};
    }
}

TestNetwork::~TestNetwork()
{
    if (!created_)
        return;
    removeNamespace(bridge_[0].ns);
    removeNamespace(node_[0].ns);
}

std::string TestNetwork::unavailableReason()
{
    if (geteuid() != 0)
        return "making network namespaces needs root (CI runs as root): run the test as root to check "
               "the network outputs against olad";
    return "";
}

bool TestNetwork::create(std::string& error)
{
    removeLeftovers();
    created_ = true;  // from here on the destructor removes whatever was made
    const std::string& bridgeNs = bridge_[0].ns;
    const std::string& nodeNs = node_[0].ns;
    return ip({"netns", "add", bridgeNs}, error) && ip({"netns", "add", nodeNs}, error) &&
           ip({"-n", bridgeNs, "link", "set", "lo", "up"}, error) &&
           ip({"-n", nodeNs, "link", "set", "lo", "up"}, error) && link(bridge_[0], node_[0], error);
}

std::string TestNetwork::broadcastAddress(int link) const
{
    return "198." + std::to_string(18 + link) + "." + std::to_string(subnet_) + ".255";
}

std::vector<std::string> TestNetwork::commandIn(const std::string& ns, const std::vector<std::string>& argv)
{
    std::vector<std::string> inside{"ip", "netns", "exec", ns};
    inside.insert(inside.end(), argv.begin(), argv.end());
    return inside;
}

std::unique_ptr<runner::ChildProcess> TestNetwork::start(
    const std::string& ns, const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment, std::string& error) const
{
    auto process = std::make_unique<runner::ChildProcess>();
    if (!process->start(commandIn(ns, argv), environment, error))
        return nullptr;
    // `ip netns exec` enters the namespace a moment after it started. Until then removing the
    // namespace would not find it, and it would go on in the namespace it had already opened.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (process->running() && !runsIn(process->id(), ns) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return process;
}

runner::ToolRun TestNetwork::run(const std::string& ns, const std::vector<std::string>& argv) const
{
    return runner::runTool(commandIn(ns, argv));
}

bool TestNetwork::setLinkUp(const LinkEnd& end, bool up, std::string& error)
{
    return ip({"-n", end.ns, "link", "set", end.interface, up ? "up" : "down"}, error);
}

bool TestNetwork::setBridgeAddress(bool present, std::string& error)
{
    const LinkEnd& bridge = bridge_[0];
    if (present)
        return ip({"-n", bridge.ns, "address", "add", bridge.address + "/24", "broadcast", "+", "dev",
                   bridge.interface},
                  error);
    return ip({"-n", bridge.ns, "address", "delete", bridge.address + "/24", "dev", bridge.interface}, error);
}

bool TestNetwork::setBridgePrefix(int prefix, std::string& error)
{
    const LinkEnd& bridge = bridge_[0];
    const std::string other = prefix == 24 ? "/25" : "/24";
    return ip({"-n", bridge.ns, "address", "delete", bridge.address + other, "dev", bridge.interface}, error)
           && ip({"-n", bridge.ns, "address", "add", bridge.address + "/" + std::to_string(prefix), "broadcast", "+",
                  "dev", bridge.interface},
                 error);
}

std::string TestNetwork::addNodeAddress(int host, std::string& error)
{
    const LinkEnd& node = node_[0];
    const std::string address = node.address.substr(0, node.address.rfind('.') + 1) + std::to_string(host);
    if (!ip({"-n", node.ns, "address", "add", address + "/24", "broadcast", "+", "dev", node.interface}, error))
        return {};
    return address;
}

bool TestNetwork::addSecondLink(std::string& error) { return link(bridge_[1], node_[1], error); }

bool TestNetwork::ip(const std::vector<std::string>& args, std::string& error) const
{
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    const runner::ToolRun run = runner::runTool(argv);
    if (run.exitCode == 0)
        return true;
    error = "ip";
    for (const auto& arg : args)
        error += " " + arg;
    error += ": " + run.output;
    return false;
}

// A veth pair made right inside the two namespaces, addressed and up. "broadcast +" gives the
// address its subnet's broadcast address, which `ip` otherwise leaves at 0.0.0.0 (and olad then
// sends its Art-Net broadcasts to 0.0.0.0, which is this host).
bool TestNetwork::link(const LinkEnd& a, const LinkEnd& b, std::string& error) const
{
    return ip({"link", "add", a.interface, "netns", a.ns, "type", "veth", "peer", "name", b.interface, "netns",
               b.ns},
              error) &&
           ip({"-n", a.ns, "address", "add", a.address + "/24", "broadcast", "+", "dev", a.interface}, error) &&
           ip({"-n", b.ns, "address", "add", b.address + "/24", "broadcast", "+", "dev", b.interface}, error) &&
           ip({"-n", a.ns, "link", "set", a.interface, "up"}, error) &&
           ip({"-n", b.ns, "link", "set", b.interface, "up"}, error);
}

}  // namespace netdmxTest
