/*
 * Works out which outputs have to stop and which have to start for one set of options to run in
 * place of another. Both sets are expanded into keys, and a key found in both is then compared by
 * the settings that matter to its kind. Nothing here keeps state or touches a running output.
 */
#include "app/outputChanges.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// The lists are not joined: with its own list {eth1} and a common list {eth0, eth2}, a protocol
// sends on eth1 alone.
std::vector<std::string> interfacesOf(bool on, const std::vector<std::string>& own, const BridgeOptions& options)
{
    if (!on)
        return {};
    if (!own.empty())
        return own;
    if (!options.interfaces.empty())
        return options.interfaces;
    return {std::string()};
}

// Every setting but the interfaces. A field added to the settings belongs here too.
bool sameSacn(const BridgeOptions& a, const BridgeOptions& b)
{
    const SacnSettings& x = a.sacn;
    const SacnSettings& y = b.sacn;
    // The last comparison can restart an output whose own card stays. From sACN on eth0 alone to
    // eth0 and eth1, SeveralInterfaces goes from false to true, so the settings differ; from eth0
    // and eth1 to eth0 and eth2 it stays true and they are the same.
    return std::tie(x.universes, x.priority, x.unicast, x.preview, x.cid, x.ttl, x.syncUniverse, x.claimed,
                    a.networkHold) ==
               std::tie(y.universes, y.priority, y.unicast, y.preview, y.cid, y.ttl, y.syncUniverse, y.claimed,
                        b.networkHold) &&
           SeveralInterfaces(a) == SeveralInterfaces(b);
}

bool sameArtnet(const BridgeOptions& a, const BridgeOptions& b)
{
    const ArtnetSettings& x = a.artnet;
    const ArtnetSettings& y = b.artnet;
    return std::tie(x.portAddresses, x.unicast, x.broadcast, x.sendOnly, x.sync, a.networkHold) ==
               std::tie(y.portAddresses, y.unicast, y.broadcast, y.sendOnly, y.sync, b.networkHold) &&
           SeveralInterfaces(a) == SeveralInterfaces(b);
}

const UsbInterfaceSetting* usbNamed(const BridgeOptions& options, const std::string& serial)
{
    for (const UsbInterfaceSetting& setting : options.usb.interfaces)
        if (setting.serial == serial)
            return &setting;
    return nullptr;
}

// Both options have to name `serial`, as the results of the lookups are used without a test for
// null.
bool sameUsb(const BridgeOptions& a, const BridgeOptions& b, const std::string& serial)
{
    const UsbInterfaceSetting& x = *usbNamed(a, serial);
    const UsbInterfaceSetting& y = *usbNamed(b, serial);
    if (x.kind != y.kind || x.universe != y.universe)
        return false;
    // The rate is one option for all cables, so a new rate counts as a change for each Open cable
    // and for no other kind.
    return x.kind != UsbKind::Open || a.usb.openRate == b.usb.openRate;
}

bool sameSettings(const OutputKey& key, const BridgeOptions& a, const BridgeOptions& b)
{
    switch (key.kind) {
    case OutputKey::Kind::Sacn:
        return sameSacn(a, b);
    case OutputKey::Kind::Artnet:
        return sameArtnet(a, b);
    case OutputKey::Kind::Usb:
        break;
    }
    return sameUsb(a, b, key.where);
}

}  // namespace

bool SameNetworkSettings(OutputKey::Kind kind, const BridgeOptions& before, const BridgeOptions& after)
{
    // Each kind but sACN is compared as Art-Net here, so a USB kind must not be passed.
    return kind == OutputKey::Kind::Sacn ? sameSacn(before, after) : sameArtnet(before, after);
}

std::string OutputKeyText(const OutputKey& key)
{
    if (key.kind == OutputKey::Kind::Usb)
        return "USB " + key.where;
    const std::string protocol = key.kind == OutputKey::Kind::Sacn ? "sACN" : "Art-Net";
    return protocol + " on " + (key.where.empty() ? "this PC's address" : key.where);
}

std::vector<std::string> SacnInterfaces(const BridgeOptions& options)
{
    return interfacesOf(options.sacn.on, options.sacn.interfaces, options);
}

std::vector<std::string> ArtnetInterfaces(const BridgeOptions& options)
{
    return interfacesOf(options.artnet.on, options.artnet.interfaces, options);
}

bool SeveralInterfaces(const BridgeOptions& options)
{
    // A set, so that a card used by both protocols counts once: sACN and Art-Net both on eth0 give
    // 1, hence false. The empty name counts as a card of its own.
    std::set<std::string> interfaces;
    for (const auto& list : {SacnInterfaces(options), ArtnetInterfaces(options)})
        interfaces.insert(list.begin(), list.end());
    return interfaces.size() > 1;
}

std::vector<OutputKey> OutputsOf(const BridgeOptions& options)
{
    std::vector<OutputKey> keys;
    for (const std::string& interface : SacnInterfaces(options))
        keys.push_back({OutputKey::Kind::Sacn, interface});
    for (const std::string& interface : ArtnetInterfaces(options))
        keys.push_back({OutputKey::Kind::Artnet, interface});
    for (const UsbInterfaceSetting& setting : options.usb.interfaces)
        keys.push_back({OutputKey::Kind::Usb, setting.serial});
    return keys;
}

OutputChanges ChangedOutputs(const BridgeOptions& before, const BridgeOptions& after)
{
    const std::vector<OutputKey> was = OutputsOf(before);
    const std::vector<OutputKey> will = OutputsOf(after);
    const auto holds = [](const std::vector<OutputKey>& keys, const OutputKey& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    OutputChanges changes;
    // The search has to come first: sameSettings may look a USB serial up in both options, and
    // only a key found in both lists is sure to be there.
    for (const OutputKey& key : was)
        if (!holds(will, key) || !sameSettings(key, before, after))
            changes.stop.push_back(key);
    for (const OutputKey& key : will)
        if (!holds(was, key) || !sameSettings(key, before, after))
            changes.start.push_back(key);
    return changes;
}
