/*
 * Turns a status snapshot into one JSON document and reads the small JSON body that switches
 * outputs. StatusJson builds its document from the snapshot alone, leaving levels, outputs and
 * input sources to the helpers, and dumped() writes the text. In the other direction,
 * ReadOutputsSwitch checks the whole body before it returns a switch, so the caller gets either a
 * usable request or one line of error text. OutputsSwitchJson then merges that request with the
 * earlier state for the answer. No state is kept between calls.
 */
#include "http/statusJson.h"

#include <nlohmann/json.hpp>

namespace http {

namespace {

using nlohmann::json;

// Texts from outside (serials, node names) may hold any bytes: invalid UTF-8 is replaced, not
// thrown over.
std::string dumped(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Copies 512 levels starting at index `first` of the 1024 in the snapshot, so `first` may be at
// most 512. With first = 512, channel = 3 reads levels[515], which is channel 4 of universe 2.
json universe(const StatusSnapshot& status, std::size_t first)
{
    json levels = json::array();
    for (std::size_t channel = 0; channel < 512; ++channel)
        levels.push_back(status.levels[first + channel]);
    return levels;
}

json outputsJson(const OutputsState& outputs)
{
    json usb = json::array();
    for (const UsbInterfaceState& interface : outputs.usb) {
        usb.push_back({{"serial", interface.serial},
                       {"kind", interface.kind},
                       {"open", interface.open},
                       {"lastError", interface.lastError},
                       {"writes", interface.writes},
                       {"failures", interface.failures}});
    }
    json network = json::array();
    for (const NetworkLinkState& link : outputs.network) {
        json entry = {{"protocol", link.protocol},
                      {"interface", link.interfaceName},
                      {"address", link.address},
                      {"state", link.state},
                      {"lastError", link.lastError},
                      {"packetsPerSecond", link.packetsPerSecond},
                      {"universes", {link.universes[0], link.universes[1]}},
                      {"universePackets", {link.universePackets[0], link.universePackets[1]}}};
        // A null tells readers that this link does not count its packets, which a 0 would hide.
        // Both branches are wrapped in json because the conditional operator needs one common
        // type.
        entry["packets"] = link.packetsSent ? json(*link.packetsSent) : json(nullptr);
        if (link.protocol == "artnet")
            entry["nodes"] = link.nodes;
        network.push_back(std::move(entry));
    }
    json nodes = json::array();
    for (const ArtnetNodeState& node : outputs.nodes)
        nodes.push_back({{"address", node.address},
                         {"shortName", node.shortName},
                         {"longName", node.longName},
                         {"portAddresses", node.portAddresses}});
    // In these nested braces the library takes a list of pairs that each begin with a string as an
    // object, and other lists as arrays.
    return {{"ftdi", {{"on", outputs.ftdi}, {"attached", outputs.usbAttached}, {"interfaces", std::move(usb)}}},
            {"map3d", {{"on", outputs.map3d}, {"ready", outputs.previewReady}}},
            {"network", std::move(network)},
            {"nodes", std::move(nodes)}};
}

json inputSourcesJson(const std::vector<InputSourceState>& sources)
{
    json list = json::array();
    for (const InputSourceState& source : sources)
        list.push_back({{"protocol", source.protocol},
                        {"name", source.name},
                        {"cid", source.cid},
                        {"address", source.address},
                        {"universe", source.universe},
                        {"feeds", source.feeds},
                        {"priority", source.priority},
                        {"live", source.live},
                        {"channelsHeld", source.channelsHeld}});
    return list;
}

}  // namespace

std::string StatusJson(const StatusSnapshot& status)
{
    json listeners = json::array();
    for (const ListenerState& listener : status.listeners) {
        json entry = {{"protocol", listener.protocol}, {"port", listener.port}, {"enabled", listener.enabled}};
        if (listener.protocol == "tcp")
            entry["connections"] = listener.connections;
        listeners.push_back(std::move(entry));
    }
    json players = json::array();
    for (const ShowPlayerState& player : status.showPlayers)
        players.push_back({{"protocol", player.protocol},
                           {"address", player.address},
                           {"frames", player.frames},
                           {"badChecksums", player.badChecksums},
                           {"acknowledged", player.acknowledged},
                           {"framesPerSecond", player.framesPerSecond},
                           {"lastFrameAgeSeconds", player.lastFrameAgeSeconds}});
    // Each universe is an array of 512 numbers, so the braces around the two make an array of
    // arrays, not an object. The script in statusPage.cpp reads these field names directly: rename
    // one here and it must change there too.
    json document = {{"version", status.version},
                     {"uptimeSeconds", status.uptimeSeconds},
                     {"listeners", std::move(listeners)},
                     {"showPlayers", std::move(players)},
                     {"universes", {universe(status, 0), universe(status, 512)}},
                     {"outputs", outputsJson(status.outputs)}};
    // The key is left out altogether when there are no sources; the page's script falls back to an
    // empty list and hides that section.
    if (!status.inputSources.empty())
        document["inputSources"] = inputSourcesJson(status.inputSources);
    return dumped(document);
}

std::variant<OutputsSwitch, std::string> ReadOutputsSwitch(std::string_view body)
{
    // The false turns parse exceptions off: malformed text, an empty body included, comes back as
    // a discarded value that the next test catches.
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded())
        return std::string("the body is no JSON");
    if (!document.is_object())
        return std::string("the body is no JSON object");
    OutputsSwitch asked;
    for (const auto& [key, value] : document.items()) {
        // Picks the member to fill by key, with null standing for an unknown name. One unknown key
        // refuses the whole body, so {"ftdi": true, "x": 1} switches nothing.
        std::optional<bool>* field = key == "ftdi" ? &asked.ftdi : key == "map3d" ? &asked.map3d : nullptr;
        if (field == nullptr)
            return "unknown field " + dumped(json(key));
        // No conversion is made: 1, "true" and null are all refused. Dumping the key as JSON
        // quotes and escapes it in the message.
        if (!value.is_boolean())
            return dumped(json(key)) + " must be true or false";
        *field = value.get<bool>();
    }
    if (!asked.ftdi && !asked.map3d)
        return std::string("give \"ftdi\", \"map3d\" or both");
    return asked;
}

// With only ftdi = false asked and map3d on before, the answer is {"ftdi":false,"map3d":true}.
std::string OutputsSwitchJson(const OutputsSwitch& asked, const OutputsState& before)
{
    return dumped({{"ftdi", asked.ftdi.value_or(before.ftdi)}, {"map3d", asked.map3d.value_or(before.map3d)}});
}

std::string ErrorJson(std::string_view message)
{
    return dumped({{"error", std::string(message)}});
}

}  // namespace http
