// Draws the Outputs dialog as the docs show it: a bridge sending sACN and Art-Net on a lighting
// network, with a widget and an Open DMX cable attached, and two consoles merged in.
// outputsDialogPicture FILE.png [PAGE] writes the picture of page PAGE (0 USB, 1 sACN, 2 Art-Net,
// 3 Status page, 4 Sources; default 1). tools/dialogPictures.sh runs it on both builds.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/outputsDialog.h"
#include "netdmx/ipv4.h"
#include "version/version.h"

namespace {

sys::Ipv4Interface pcInterface(const char* name, const char* address, int prefixLength, bool up)
{
    return {name, *netdmx::ParseIpv4(address), ~netdmx::Ipv4{0} << (32 - prefixLength), up, false};
}

BridgeOptions sampleOptions()
{
    const char* const argv[] = {"lumeto-bridge", "--sacn", "--sacn-priority", "120", "--sacn-sync", "7",
                                "--sacn-channels", "1:1-200,301-310", "--artnet", "--interface", "eth1", "--usb",
                                "EN172934=pro:1", "--usb", "BG01QX7M=open:2", "--network-hold", "30", "--main",
                                "198.18.7.2", "--backup", "198.18.7.3", "--sacn-input",
                                "--sacn-input-universes", "11,12", "--artnet-input", "--artnet-input-universes", "10,11"};
    return ParseCommandLine(static_cast<int>(std::size(argv)), argv).options;
}

OutputsStatus sampleStatus()
{
    OutputsStatus status;
    status.sacn = {{"eth1", "198.18.0.10", NetworkLinkStatus::State::Sending, "", 44}};
    status.artnet = {{"eth1", "198.18.0.10", NetworkLinkStatus::State::Sending, "", 88}};
    status.nodes = {{"198.18.0.21", "Stage left", "Stage left dimmer rack", {0, 1}},
                    {"198.18.0.22", "FOH truss", "FOH truss node", {1}}};
    status.usb = {{"EN172934", true, ""}, {"BG01QX7M", true, ""}};
    status.consoles = {{"sACN", "FOH desk", "5d9b2c1e-7a43-4f08-9e61-3b2d4c5a6f70", 11, 1, 120, false, true, 96},
                       {"Art-Net", "", "198.18.0.31", 10, 1, 100, false, true, 24},
                       {"sACN", "Backup desk", "0c4e8a2f-91d3-4b67-a5f0-7e2d1c3b4a59", 12, 2, 100, true, false, 0}};
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: outputsDialogPicture FILE.png [PAGE]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int page = argc > 2 ? std::stoi(argv[2]) : 1;
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    ui::Form owner;
    owner.setCaption("V");
    owner.setOuterBounds({300, 100, 465, 186});
    owner.setVisible(true);
    OutputsDialog dialog(owner, {[] {
                                     return std::vector<sys::Ipv4Interface>{
                                         pcInterface("lo", "127.0.0.1", 8, true),
                                         pcInterface("eth0", "198.19.4.20", 24, true),
                                         pcInterface("eth1", "198.18.0.10", 24, true)};
                                 },
                                 [] {
                                     return std::vector<ListedUsbInterface>{{"EN172934", "DMX USB PRO"},
                                                                            {"BG01QX7M", "OPEN DMX USB"},
                                                                            {"A50285BI", "FT232R USB UART"}};
                                 },
                                 [] { return sampleStatus(); },
                                 [] { return StatusPageInfo{}; },
                                 [] {
                                     using Role = ListedShowPlayer::Role;
                                     return std::vector<ListedShowPlayer>{{"198.18.7.2", Role::Main, false, 0},
                                                                          {"198.18.7.3", Role::Backup, true, 44}};
                                 }});
    dialog.open(sampleOptions());
    dialog.usb().list.setSelected(0);  // its kind and universe below the list
    dialog.tabs.setCurrent(page);
    // Let every control paint itself before the picture is taken.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
        app.processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!dialog.grabToPng(path)) {
        std::fprintf(stderr, "outputsDialogPicture: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
