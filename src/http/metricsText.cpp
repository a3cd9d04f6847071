/*
 * Writes a status snapshot as text in the Prometheus exposition format. MetricsText goes family by
 * family: Writer::family puts the HELP and TYPE lines, and Writer::sample then adds a line for
 * each listener, show player, USB interface or network link concerned. The same lists are walked
 * again for each family, since the format wants all lines of a family in one group. The text
 * gathers in a single Writer, which gives it up at the end.
 */
#include "http/metricsText.h"

#include <cmath>
#include <charconv>
#include <initializer_list>
#include <utility>

namespace http {

namespace {

using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A label's value with backslash, double quote and line feed escaped, as the format asks.
std::string escaped(std::string_view value)
{
    // A single pass over the input, so the backslashes added here are not escaped again.
    std::string text;
    for (const char c : value) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '"')
            text += "\\\"";
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text;
}

std::string number(double value)
{
    // to_chars would write nan and inf, so the format's own spelling is given here.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 hold any value and the error code need not be checked. Round values may come out with
    // an exponent: 100000 is written 1e+05.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // the shortest that reads back
    return std::string(text, end);
}

// Appends to one string in the order of the calls and checks nothing: the caller has to put
// family() before its samples. Names, types and help texts go in as given; only label values are
// escaped.
class Writer {
public:
    // The HELP and TYPE lines of a family, once before its samples.
    void family(std::string_view name, std::string_view type, std::string_view help)
    {
        text_ += "# HELP " + std::string(name) + " " + std::string(help) + "\n";
        text_ += "# TYPE " + std::string(name) + " " + std::string(type) + "\n";
    }
    // The labels are views, often of temporaries such as std::to_string's result, which live until
    // the call is over. So they are copied into the text here and must not be kept.
    void sample(std::string_view name, Labels labels, double value)
    {
        text_ += name;
        // Without labels the braces are left out, as in: name 1. With two, a comma goes before the
        // second: name{a="x",b="y"} 1.
        if (labels.size() > 0) {
            text_ += '{';
            bool first = true;
            for (const auto& [label, labelValue] : labels) {
                if (!first)
                    text_ += ',';
                first = false;
                text_ += std::string(label) + "=\"" + escaped(labelValue) + "\"";
            }
            text_ += '}';
        }
        text_.append(" ").append(number(value)).append("\n");
    }
    // Callable only on a Writer given up with std::move, because the string is moved out and not
    // copied.
    std::string text() && { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::string MetricsText(const StatusSnapshot& status)
{
    Writer out;
    out.family("lumeto_bridge_info", "gauge", "The bridge's version.");
    // The value is a constant 1; what the sample has to tell is in its label.
    out.sample("lumeto_bridge_info", {{"version", status.version}}, 1);
    out.family("lumeto_bridge_uptime_seconds", "gauge", "Seconds since the bridge started.");
    out.sample("lumeto_bridge_uptime_seconds", {}, status.uptimeSeconds);

    out.family("lumeto_bridge_listener_enabled", "gauge", "1 while the listener of show players' frames is active.");
    // A listener that is off still gets its line, with the value 0.
    for (const ListenerState& listener : status.listeners)
        out.sample("lumeto_bridge_listener_enabled",
                   {{"protocol", listener.protocol}, {"port", std::to_string(listener.port)}}, listener.enabled);
    out.family("lumeto_bridge_tcp_connections", "gauge", "TCP connections of show players open now.");
    // Listeners of other protocols get no line here, rather than a 0.
    for (const ListenerState& listener : status.listeners)
        if (listener.protocol == "tcp")
            out.sample("lumeto_bridge_tcp_connections", {{"port", std::to_string(listener.port)}}, listener.connections);

    // The three counters differ only in name, help text and the member read, so a pointer to
    // member lets one loop write them all.
    struct PlayerCounter {
        const char* name;
        const char* help;
        std::uint64_t ShowPlayerState::*field;
    };
    for (const PlayerCounter& counter :
         {PlayerCounter{"lumeto_bridge_frames_total", "Frames received from the show player.", &ShowPlayerState::frames},
          PlayerCounter{"lumeto_bridge_bad_checksums_total", "Frames received with a checksum that does not match.",
                        &ShowPlayerState::badChecksums},
          PlayerCounter{"lumeto_bridge_acknowledged_total", "Acknowledgements sent to the show player.",
                        &ShowPlayerState::acknowledged}}) {
        // Outside the inner loop, so that the HELP and TYPE lines come once for each counter, and
        // also when there is no show player.
        out.family(counter.name, "counter", counter.help);
        for (const ShowPlayerState& player : status.showPlayers)
            out.sample(counter.name, {{"protocol", player.protocol}, {"address", player.address}},
                       static_cast<double>(player.*counter.field));
    }
    out.family("lumeto_bridge_frames_per_second", "gauge", "Frames a second from the show player, over the last second.");
    for (const ShowPlayerState& player : status.showPlayers)
        out.sample("lumeto_bridge_frames_per_second", {{"protocol", player.protocol}, {"address", player.address}},
                   player.framesPerSecond);
    out.family("lumeto_bridge_last_frame_age_seconds", "gauge", "Seconds since the show player's last frame.");
    for (const ShowPlayerState& player : status.showPlayers)
        out.sample("lumeto_bridge_last_frame_age_seconds", {{"protocol", player.protocol}, {"address", player.address}},
                   player.lastFrameAgeSeconds);

    const OutputsState& outputs = status.outputs;
    out.family("lumeto_bridge_output_on", "gauge", "1 while the output is switched on (\"on FTDI\", \"on Map 3D\").");
    // Two samples of one family, told apart by the output label alone.
    out.sample("lumeto_bridge_output_on", {{"output", "ftdi"}}, outputs.ftdi);
    out.sample("lumeto_bridge_output_on", {{"output", "map3d"}}, outputs.map3d);
    out.family("lumeto_bridge_preview_ready", "gauge", "1 while the 3D preview's shared-memory regions are set up.");
    out.sample("lumeto_bridge_preview_ready", {}, outputs.previewReady);
    out.family("lumeto_bridge_usb_attached", "gauge", "FTDI USB interfaces attached.");
    out.sample("lumeto_bridge_usb_attached", {}, outputs.usbAttached);
    out.family("lumeto_bridge_usb_open", "gauge", "1 while the USB interface is open.");
    // Only this gauge carries the kind; the two counters below have the serial alone, so it is the
    // serial that links the three.
    for (const UsbInterfaceState& usb : outputs.usb)
        out.sample("lumeto_bridge_usb_open", {{"serial", usb.serial}, {"kind", usb.kind}}, usb.open);
    out.family("lumeto_bridge_usb_writes_total", "counter", "The driver's writes to the USB interface.");
    // Samples are doubles in this format, so a count is exact up to 2^53.
    for (const UsbInterfaceState& usb : outputs.usb)
        out.sample("lumeto_bridge_usb_writes_total", {{"serial", usb.serial}}, static_cast<double>(usb.writes));
    out.family("lumeto_bridge_usb_write_failures_total", "counter", "The driver's writes to the USB interface that failed.");
    for (const UsbInterfaceState& usb : outputs.usb)
        out.sample("lumeto_bridge_usb_write_failures_total", {{"serial", usb.serial}}, static_cast<double>(usb.failures));

    out.family("lumeto_bridge_network_sending", "gauge", "1 while the network output sends on its interface.");
    // Any other state gives 0, so this gauge does not tell which one it is.
    for (const NetworkLinkState& link : outputs.network)
        out.sample("lumeto_bridge_network_sending", {{"protocol", link.protocol}, {"interface", link.interfaceName}},
                   link.state == "sending");
    out.family("lumeto_bridge_network_packets_per_second", "gauge", "Packets a second that the network output sends.");
    for (const NetworkLinkState& link : outputs.network)
        out.sample("lumeto_bridge_network_packets_per_second",
                   {{"protocol", link.protocol}, {"interface", link.interfaceName}}, link.packetsPerSecond);
    out.family("lumeto_bridge_network_packets_total", "counter", "Packets that the network output sent.");
    // A link that has no total gets no line, so that a missing count is not read as 0.
    for (const NetworkLinkState& link : outputs.network)
        if (link.packetsSent)
            out.sample("lumeto_bridge_network_packets_total",
                       {{"protocol", link.protocol}, {"interface", link.interfaceName}},
                       static_cast<double>(*link.packetsSent));
    out.family("lumeto_bridge_network_universe_packets_total", "counter",
               "Data packets of the universe that the network output sent.");
    // The two lists run side by side: the count at u belongs to the universe at u, so
    // universePackets must be at least as long as universes. With universes 1 and 5, the count at
    // index 1 gets the label universe="5".
    for (const NetworkLinkState& link : outputs.network)
        for (std::size_t u = 0; u < link.universes.size(); ++u)
            out.sample("lumeto_bridge_network_universe_packets_total",
                       {{"protocol", link.protocol},
                        {"interface", link.interfaceName},
                        {"universe", std::to_string(link.universes[u])}},
                       static_cast<double>(link.universePackets[u]));
    out.family("lumeto_bridge_artnet_nodes", "gauge", "Art-Net nodes found on the interface.");
    // The family is about Art-Net alone, so links of other protocols are left out and the
    // interface is label enough.
    for (const NetworkLinkState& link : outputs.network)
        if (link.protocol == "artnet")
            out.sample("lumeto_bridge_artnet_nodes", {{"interface", link.interfaceName}}, link.nodes);
    // The move is required, as text() takes only an rvalue; `out` is not used after it.
    return std::move(out).text();
}

}  // namespace http
