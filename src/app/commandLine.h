// The bridge's options: the network DMX outputs it switches on, the USB interfaces it drives and
// the show players it takes frames from.
// Each option is one row of one table (its name, form, help, the reader and the writer of its
// field, its caption and hint in the Outputs dialog), which the command line, the settings file
// and the dialog all go by, so that they share its name, its checks and its messages. Started
// without options the bridge runs as it always has (both network outputs off).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/httpAddress.h"
#include "intake/showPlayerSettings.h"
#include "merge/inputSettings.h"
#include "netdmx/artnetSettings.h"
#include "netdmx/channelRanges.h"
#include "netdmx/ipv4.h"
#include "netdmx/sacnSettings.h"
#include "output/usbKind.h"

// The network outputs' settings: each output takes its own as it is.
using netdmx::ArtnetSettings;
using netdmx::SacnSettings;
// The consoles' inputs and how they merge with the show player.
using merge::InputSettings;

// Without interfaces named, device 0 of the FTDI list gets the bridge's own stream, as always.
struct UsbSettings {
    std::vector<UsbInterfaceSetting> interfaces;  // --usb: only these are opened
    int openRate = 40;                            // --usb-rate: frames a second of Open cables, 1..44
    bool list = false;                            // --usb-list: print the attached interfaces and end

    bool operator==(const UsbSettings&) const = default;
};

// The status page's server: off unless an address is given.
struct HttpSettings {
    std::optional<http::ListenAddress> listen;  // --http
    std::string tokenFile;                      // --http-token-file; empty: beside the settings file

    bool operator==(const HttpSettings&) const = default;
};

struct BridgeOptions {
    SacnSettings sacn;
    ArtnetSettings artnet;
    // By name or address, each once; empty: the address that "Addr This PC" shows.
    std::vector<std::string> interfaces;
    std::optional<int> networkHold;  // seconds without a frame that stop sACN and Art-Net; 1..86400
    InputSettings inputs;            // on the interfaces of `interfaces`
    UsbSettings usb;
    HttpSettings http;
    ShowPlayerSettings showPlayers;

    bool operator==(const BridgeOptions&) const = default;
};

// Which option a row of the table is: how code names an option (the Outputs dialog binds its
// fields to rows by it), where the command line and the settings file name it by `name`.
enum class OptionId {
    Sacn,
    SacnUniverses,
    SacnPriority,
    SacnUnicast,
    SacnPreview,
    SacnCid,
    SacnTtl,
    SacnSync,
    SacnChannels,
    SacnInterface,
    Artnet,
    ArtnetUniverses,
    ArtnetUnicast,
    ArtnetBroadcast,
    ArtnetSendOnly,
    ArtnetSync,
    ArtnetInterface,
    Interface,
    NetworkHold,
    SacnInput,
    SacnInputUniverses,
    ArtnetInput,
    ArtnetInputUniverses,
    Merge,
    ShowPriority,
    ArtnetInputPriority,
    Usb,
    UsbRate,
    Http,
    HttpTokenFile,
    Allow,
    Main,
    Backup,
    Failover,
    UsbList,
    Settings,
    Help,
    Version,
};

// One option: its row of the option table, which --help (and the manual page made from it), the
// settings file and the Outputs dialog all go by. An option that sets something reads and
// writes one field of BridgeOptions.
struct OptionRow {
    enum class Form {
        Switch,      // on or off: on the command line by its name alone, elsewhere true or false
        Value,       // one value; given again, the last counts
        Repeatable,  // each value given adds one
    };
    // The output or input that must be on for the option to do anything.
    enum class Needs { Nothing, Sacn, Artnet, NetworkOutput, SacnInput, ArtnetInput, Input, NetworkOutputOrInput };

    // How the option reads and writes its field.
    struct Field {
        // Reads one value into `options`: nothing when taken, else what a good value is
        // ("a priority 0..200").
        std::function<std::optional<std::string>(std::string_view text, BridgeOptions& options)> read;
        // The values that give the field's setting in `options`, in the order read would take
        // them, defaults included ("100" of a priority, "false" of a switch that is off); none
        // for an option that sets nothing (--help) or a field that holds nothing (no CID).
        std::function<std::vector<std::string>(const BridgeOptions& options)> write;
    };
    // Of a repeatable option: at most `count` values (0: no bound) of `what` ("receivers"), so
    // that no command line, settings file or dialog can start more threads or sends than that.
    struct Bound {
        std::size_t count = 0;
        std::string_view what{};
    };

    // Every member has a default, so that a row names only what it has.
    OptionId id{};
    std::string_view name{};       // without the dashes: "sacn-priority"
    Form form = Form::Switch;
    std::string_view valueName{};  // "N"; empty for a switch
    std::string_view help{};       // --help's text; each '\n' starts another line of it
    Needs needs = Needs::Nothing;
    bool setting = true;           // kept in the settings file (--help, --usb-list are not)
    // Of a repeatable option whose values hold commas, each beginning with a universe and a colon
    // ("1:1-200,301-310"): in the settings file, a piece without them continues the value before.
    bool valuesHoldCommas = false;
    Bound most{};
    std::string_view caption{};  // the label of its field in the Outputs dialog, '&' before the mnemonic
    std::string_view hint{};     // the note beside that field: what it takes
    Field field{};
};

// Whether the output or input that an option needs is on in `options`.
bool NeedsMet(OptionRow::Needs needs, const BridgeOptions& options);

// Every option, in the order --help lists them.
std::span<const OptionRow> BridgeOptionTable();
// The option of that name (without the dashes); nullptr for none.
const OptionRow* FindBridgeOption(std::string_view name);
// The row of `id`; every OptionId has one.
const OptionRow& BridgeOption(OptionId id);

// One value of an option as given: a switch's is "true" or "false".
struct GivenOption {
    std::string name;   // without the dashes
    std::string value;
};

// What is wrong with the options given, as one line: "bad value for --sacn-priority: '300'
// (a priority 0..200)", "--sacn-priority needs --sacn".
struct OptionFault {
    std::string name;  // the option at fault, without the dashes
    std::string line;
};

// Reads one value of `given.name` into `options`. A fault for an option that is not in the table,
// or a value that the option does not take.
std::optional<OptionFault> ApplyOption(const GivenOption& given, BridgeOptions& options);
// The checks that need several options together, on `options` as `given` (in their order) made
// them: an option whose output is off, options that cannot go together.
std::optional<OptionFault> CheckOptionsTogether(const std::vector<GivenOption>& given, const BridgeOptions& options);
// Reads `given` into `options` as the command line does: the switches first, so that an option
// whose output is off is told before its value is read, then every value, then the checks of
// the options together. The first fault, if any.
std::optional<OptionFault> ReadGivenOptions(const std::vector<GivenOption>& given, BridgeOptions& options);
// The values of `option` that give its setting in `options`: none where that is the default.
std::vector<std::string> OptionValues(const OptionRow& option, const BridgeOptions& options);

struct CommandLineResult {
    enum class Action { Run, Exit } action;
    int exitCode = 0;       // for Exit: 0 (--help, --version) or 2 (wrong use)
    std::string output;     // for --help / --version (to standard output)
    std::string error;      // for wrong use: one line saying what is wrong, then where to read more
    BridgeOptions options;  // for Run
    std::vector<GivenOption> given;  // for Run: the options as the command line gave them
    std::string settingsFile;        // for Run: --settings FILE; empty: the usual place
};

// Reads argv[1..argc-1]. Touches nothing: the caller acts on the result.
CommandLineResult ParseCommandLine(int argc, const char* const* argv);
// The same without reading the options given beyond --settings: Run has `given` and
// `settingsFile`, but `options` are the defaults. For the start, where the settings file's
// options come first (ReadGivenOptions over both).
CommandLineResult SplitCommandLine(int argc, const char* const* argv);
// The text of wrong use: the program's name and `line`, then a line that points to --help (the
// whole usage would scroll the line away).
std::string WrongUseText(const std::string& line);
