#include "olad.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "httpGet.h"
#include "support/testProcess.h"

namespace netdmxTest {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The plugins of Debian's olad 0.10.9: the configuration files it writes on its first run.
constexpr std::array Plugins{"artnet", "dummy", "e131", "espnet", "ftdidmx", "gpio", "karate",
                             "kinet", "milinst", "opendmx", "openpixelcontrol", "osc", "pathport",
                             "renard", "sandnet", "shownet", "spi", "stageprofi", "uartdmx",
                             "usbdmx", "usbserial"};

bool writeFile(const fs::path& path, const std::string& text, std::string& error)
{
    std::ofstream file(path);
    file << text;
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return true;
}

// The "dmx" array of olad's answer to /get_dmx, or nullopt with olad's error.
std::optional<std::vector<std::uint8_t>> dmxOf(const std::string& json, std::string& error)
{
    const std::size_t errorAt = json.find("\"error\": \"");
    if (errorAt != std::string::npos && json.compare(errorAt + 10, 1, "\"") != 0) {
        error = json.substr(errorAt + 10, json.find('"', errorAt + 10) - errorAt - 10);
        return std::nullopt;
    }
    const std::size_t open = json.find('[', json.find("\"dmx\""));
    const std::size_t close = json.find(']', open);
    if (open == std::string::npos || close == std::string::npos) {
        error = "no levels in " + json;
        return std::nullopt;
    }
    std::vector<std::uint8_t> levels;
    std::istringstream list(json.substr(open + 1, close - open - 1));
    for (int level = 0; list >> level; list.ignore(1, ','))
        levels.push_back(static_cast<std::uint8_t>(level));
    return levels;
}

}  // namespace

Olad::Olad(const TestNetwork& network, LinkEnd host, OladSettings settings)
    : network_(network), host_(std::move(host)), settings_(settings)
{
}

Olad::~Olad()
{
    if (process_ && process_->running()) {
        process_->requestEnd();
        process_->wait(5s);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

bool Olad::writeConfiguration(std::string& error) const
{
    const bool sacn = settings_.protocol == Protocol::Sacn;
    const bool receiver = settings_.role == Role::Receiver;
    const auto [first, second] = settings_.universes;
    const std::string plugin = sacn ? "e131" : "artnet";
    for (const std::string other : Plugins)
        if (other != plugin && !writeFile(fs::path(folder_) / ("ola-" + other + ".conf"), "enabled = false\n", error))
            return false;

    std::string configuration = "enabled = true\nip = " + host_.address + "\n";
    if (sacn) {
        configuration += receiver ? "input_ports = 2\noutput_ports = 0\n" : "input_ports = 0\noutput_ports = 2\n";
        configuration += "ignore_preview = true\ndraft_discovery = false\n";
    } else {
        if (first >> 4 != second >> 4) {
            error = "Port-Addresses " + std::to_string(first) + " and " + std::to_string(second) +
                    " are not of one net and sub-net, as one olad node needs";
            return false;
        }
        configuration += "net = " + std::to_string(first >> 8) + "\nsubnet = " + std::to_string(first >> 4 & 0x0F) +
                         "\nshort_name = olad node\nlong_name = olad node of the network tests\n"
                         "always_broadcast = false\nuse_limited_broadcast = false\nuse_loopback = false\n";
    }
    const std::string port = std::string(sacn ? "11" : "2") + "-1-" + (receiver ? "I" : "O") + "-";
    return writeFile(fs::path(folder_) / ("ola-" + plugin + ".conf"), configuration, error) &&
           writeFile(fs::path(folder_) / "ola-port.conf",
                     port + "0 = " + std::to_string(first) + "\n" + port + "1 = " + std::to_string(second) + "\n",
                     error);
}

bool Olad::start(std::string& error)
{
    std::string pattern = (sharedTemporaryFolder() / (runPrefix(testProcess::id()) + "olad-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a folder for olad's configuration";
        return false;
    }
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    if (!writeConfiguration(error))
        return false;
    process_ = network_.start(host_.ns,
                              {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "olad", "-c",
                               folder_, "--no-register-with-dns-sd", "-l", "3"},
                              {}, error);
    if (!process_)
        return false;
    // Ready once both universes exist: olad makes a universe when it patches a port to it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (const std::uint16_t universe : settings_.universes) {
        while (!levels(universe, &error)) {
            if (!process_->running() || std::chrono::steady_clock::now() > deadline) {
                error = "olad is not ready (" + error + "); it printed:\n" + log();
                return false;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    // A plugin this list does not know (a newer olad) would run beside the one under test.
    const std::string started = log();
    if (started.find("Started ") != started.rfind("Started ")) {
        error = "olad started more than the plugin under test (add the others to Plugins):\n" + started;
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> Olad::levels(std::uint16_t universe, std::string* error) const
{
    std::string reason;
    std::optional<std::vector<std::uint8_t>> levels;
    if (const auto json = httpGet(host_.ns, 9090, "/get_dmx?u=" + std::to_string(universe), 2s, reason))
        levels = dmxOf(*json, reason);
    if (error != nullptr && !levels)
        *error = reason;
    return levels;
}

bool Olad::waitForLevels(std::uint16_t universe, const std::vector<std::uint8_t>& expected,
                         std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto held = levels(universe);
        if (held && held->size() >= expected.size() && std::equal(expected.begin(), expected.end(), held->begin()))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

bool Olad::setLevels(std::uint16_t universe, const std::vector<std::uint8_t>& levels, std::string& error) const
{
    std::string list;
    for (const std::uint8_t level : levels) {
        if (!list.empty())
            list += ',';
        list += std::to_string(level);
    }
    const runner::ToolRun run =
        network_.run(host_.ns, {"ola_set_dmx", "--universe", std::to_string(universe), "--dmx", list});
    if (run.exitCode != 0)
        error = "ola_set_dmx: " + run.output;
    return run.exitCode == 0;
}

std::string Olad::log() const { return process_ ? process_->output() : std::string(); }

}  // namespace netdmxTest
