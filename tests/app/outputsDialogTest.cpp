// The Outputs dialog on real widgets: its fields from options and back, refusals beside the
// field at fault in the command line's words, the live status, and the ways to open it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/outputsDialog.h"
#include "app/commandLineOf.h"
#include "netdmx/ipv4.h"
#include "platform/ui/testHooks.h"
#include "support/eventPump.h"
#include "windowFixture.h"

namespace {

netdmx::Ipv4 ip(const char* text) { return *netdmx::ParseIpv4(text); }

constexpr netdmx::Ipv4 Slash8 = 0xFF000000;
constexpr netdmx::Ipv4 Slash24 = 0xFFFFFF00;

// What a machine with a test network would list.
std::vector<sys::Ipv4Interface> testInterfaces()
{
    return {{"lo", ip("127.0.0.1"), Slash8, true, true},
            {"veth-bridge", ip("198.18.0.1"), Slash24, true, false},
            {"veth-down", ip("198.19.0.1"), Slash24, false, false}};
}

// Each setting of the options, so that a test sees which one differs.
void expectSameOptions(const BridgeOptions& got, const BridgeOptions& want)
{
    EXPECT_EQ(got.sacn.on, want.sacn.on);
    EXPECT_EQ(got.sacn.universes, want.sacn.universes);
    EXPECT_EQ(got.sacn.priority, want.sacn.priority);
    EXPECT_EQ(got.sacn.unicast, want.sacn.unicast);
    EXPECT_EQ(got.sacn.preview, want.sacn.preview);
    EXPECT_EQ(got.sacn.cid, want.sacn.cid);
    EXPECT_EQ(got.sacn.ttl, want.sacn.ttl);
    EXPECT_EQ(got.sacn.syncUniverse, want.sacn.syncUniverse);
    EXPECT_EQ(got.sacn.claimed, want.sacn.claimed);
    EXPECT_EQ(got.sacn.interfaces, want.sacn.interfaces);
    EXPECT_EQ(got.artnet.on, want.artnet.on);
    EXPECT_EQ(got.artnet.portAddresses, want.artnet.portAddresses);
    EXPECT_EQ(got.artnet.unicast, want.artnet.unicast);
    EXPECT_EQ(got.artnet.broadcast, want.artnet.broadcast);
    EXPECT_EQ(got.artnet.sendOnly, want.artnet.sendOnly);
    EXPECT_EQ(got.artnet.sync, want.artnet.sync);
    EXPECT_EQ(got.artnet.interfaces, want.artnet.interfaces);
    EXPECT_EQ(got.interfaces, want.interfaces);
    EXPECT_EQ(got.networkHold, want.networkHold);
    EXPECT_EQ(got.inputs.sacn, want.inputs.sacn);
    EXPECT_EQ(got.inputs.sacnUniverses, want.inputs.sacnUniverses);
    EXPECT_EQ(got.inputs.artnet, want.inputs.artnet);
    EXPECT_EQ(got.inputs.artnetPortAddresses, want.inputs.artnetPortAddresses);
    EXPECT_EQ(got.inputs.mode, want.inputs.mode);
    EXPECT_EQ(int(got.inputs.showPriority), int(want.inputs.showPriority));
    EXPECT_EQ(int(got.inputs.artnetPriority), int(want.inputs.artnetPriority));
    ASSERT_EQ(got.usb.interfaces.size(), want.usb.interfaces.size());
    for (std::size_t i = 0; i < got.usb.interfaces.size(); ++i) {
        EXPECT_EQ(got.usb.interfaces[i].serial, want.usb.interfaces[i].serial);
        EXPECT_EQ(got.usb.interfaces[i].kind, want.usb.interfaces[i].kind);
        EXPECT_EQ(got.usb.interfaces[i].universe, want.usb.interfaces[i].universe);
    }
    EXPECT_EQ(got.usb.openRate, want.usb.openRate);
    EXPECT_EQ(got.showPlayers, want.showPlayers);
}

// The line the command line's own reader has for a value.
std::string refusalOf(const std::string& name, const std::string& value)
{
    BridgeOptions scratch;
    const std::optional<OptionFault> fault = ApplyOption({name, value}, scratch);
    return fault ? fault->line : "(taken)";
}

class OutputsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setOuterBounds({40, 40, 465, 186});
        owner.setVisible(true);
        dialog.onApply([this](const BridgeOptions& options) { applied.push_back(options); });
    }
    void TearDown() override
    {
        dialog.close();
        owner.setVisible(false);
    }

    ui::Form owner;
    std::vector<ListedUsbInterface> attached{{"A1", "DMX USB PRO"}, {"C3", "FT232R USB UART"}};
    OutputsStatus status;
    StatusPageInfo statusPage;
    std::vector<ListedShowPlayer> showPlayers;
    OutputsDialog dialog{owner,
                         {[] { return testInterfaces(); }, [this] { return attached; }, [this] { return status; },
                          [this] { return statusPage; }, [this] { return showPlayers; }}};
    std::vector<BridgeOptions> applied;
};

}  // namespace

TEST_F(OutputsDialogTest, ShowsEveryOptionInItsField)
{
    dialog.open(optionsOf({"--sacn", "--sacn-universes", "7,8", "--sacn-priority", "150", "--sacn-unicast",
                           "198.18.1.20", "--sacn-unicast", "198.18.1.21", "--sacn-sync", "9", "--sacn-channels",
                           "1:1-200,301-310", "--sacn-cid", "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9", "--sacn-preview",
                           "--artnet", "--artnet-universes", "3,4", "--artnet-broadcast", "--artnet-send-only",
                           "--artnet-sync", "--artnet-interface", "lo", "--sacn-interface", "veth-bridge",
                           "--sacn-interface", "Ethernet 9", "--network-hold", "30", "--usb", "A1=pro:2", "--usb",
                           "B2=lumeto"}));
    EXPECT_TRUE(dialog.shown());
    EXPECT_EQ(dialog.caption(), "Outputs");
    EXPECT_TRUE(dialog.check(OptionId::Sacn).checked());
    EXPECT_EQ(dialog.pair(OptionId::SacnUniverses).first.text(), "7");
    EXPECT_EQ(dialog.pair(OptionId::SacnUniverses).second.text(), "8");
    EXPECT_EQ(dialog.edit(OptionId::SacnPriority).text(), "150");
    EXPECT_EQ(dialog.mode(OutputsPage::Sacn).box.selectedText(), "unicast");
    EXPECT_EQ(dialog.edit(OptionId::SacnUnicast).text(), "198.18.1.20, 198.18.1.21");
    EXPECT_FALSE(dialog.edit(OptionId::SacnTtl).enabled()) << "a multicast setting";
    EXPECT_EQ(dialog.edit(OptionId::SacnSync).text(), "9");
    EXPECT_EQ(dialog.edit(OptionId::SacnChannels).text(), "1-200,301-310");
    EXPECT_EQ(dialog.edit(OptionId::SacnChannels, 1).text(), "");
    EXPECT_EQ(dialog.edit(OptionId::SacnCid).text(), "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9");
    EXPECT_TRUE(dialog.check(OptionId::SacnPreview).checked());
    // This PC's interfaces, and the one named that it lacks.
    const auto rows = dialog.interfaces(OptionId::SacnInterface).list.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0], "veth-bridge");
    EXPECT_EQ(rows[1][1], "198.18.0.1");
    EXPECT_EQ(rows[2][2], "down");
    EXPECT_EQ(rows[3][0], "Ethernet 9");
    EXPECT_EQ(rows[3][2], "not on this PC");
    EXPECT_EQ(dialog.interfaces(OptionId::SacnInterface).chosen(),
              (std::vector<std::string>{"veth-bridge", "Ethernet 9"}));
    EXPECT_EQ(dialog.interfaces(OptionId::ArtnetInterface).chosen(), (std::vector<std::string>{"lo"}));

    EXPECT_TRUE(dialog.check(OptionId::Artnet).checked());
    EXPECT_EQ(dialog.pair(OptionId::ArtnetUniverses).first.text(), "3");
    EXPECT_EQ(dialog.mode(OutputsPage::Artnet).box.selectedText(), "broadcast");
    EXPECT_FALSE(dialog.edit(OptionId::ArtnetUnicast).enabled());
    EXPECT_TRUE(dialog.check(OptionId::ArtnetSendOnly).checked());
    EXPECT_TRUE(dialog.check(OptionId::ArtnetSync).checked());
    EXPECT_EQ(dialog.edit(OptionId::NetworkHold).text(), "30");

    // The attached interfaces first, then the one named that is not attached.
    const std::vector<ui::ListView::Row> usb = dialog.usb().list.rows();
    ASSERT_EQ(usb.size(), 3u);
    EXPECT_EQ(usb[0], (ui::ListView::Row{"A1", "DMX USB PRO", "pro", "2", "attached"}));
    EXPECT_EQ(usb[1], (ui::ListView::Row{"C3", "FT232R USB UART", "not used", "", "attached, not used"}));
    EXPECT_EQ(usb[2], (ui::ListView::Row{"B2", "(not attached)", "lumeto", "1 and 2", "not attached"}));
    EXPECT_FALSE(dialog.edit(OptionId::UsbRate).enabled()) << "no open interface";
}

// Each option that has a caption has its field, bound to its row, which shows the row's hint.
TEST_F(OutputsDialogTest, EachOptionWithACaptionHasAFieldWithItsHint)
{
    dialog.open(BridgeOptions{});
    for (const OptionRow& option : BridgeOptionTable()) {
        if (option.caption.empty())
            continue;
        SCOPED_TRACE(option.name);
        const OptionField& field = dialog.field(option.id);
        EXPECT_EQ(&field.option, &option);
        if (!option.hint.empty()) {
            EXPECT_EQ(dialog.note(option.id).label.caption(), option.hint);
        }
    }
}

// The fields of an output that is off are greyed, its interface list too; so is a field that
// the mode chosen leaves out.
TEST_F(OutputsDialogTest, TheFieldsOfAnOutputThatIsOffAreGreyed)
{
    dialog.open(optionsOf({"--artnet", "--artnet-unicast", "198.18.1.30"}));
    for (const OptionId id : {OptionId::SacnPriority, OptionId::SacnCid, OptionId::SacnTtl})
        EXPECT_FALSE(dialog.edit(id).enabled());
    EXPECT_FALSE(dialog.interfaces(OptionId::SacnInterface).list.enabled());
    EXPECT_TRUE(dialog.edit(OptionId::NetworkHold).enabled()) << "Art-Net is on";
    EXPECT_TRUE(dialog.interfaces(OptionId::ArtnetInterface).list.enabled());
    EXPECT_TRUE(dialog.edit(OptionId::ArtnetUnicast).enabled());
    EXPECT_TRUE(dialog.check(OptionId::ArtnetSendOnly).enabled());

    ui::click(dialog.check(OptionId::Sacn));
    EXPECT_TRUE(dialog.interfaces(OptionId::SacnInterface).list.enabled());
    EXPECT_TRUE(dialog.edit(OptionId::SacnTtl).enabled()) << "multicast";
    EXPECT_FALSE(dialog.edit(OptionId::SacnUnicast).enabled());
    dialog.mode(OutputsPage::Artnet).box.setSelected(0);  // discovery
    EXPECT_FALSE(dialog.edit(OptionId::ArtnetUnicast).enabled());
    EXPECT_FALSE(dialog.check(OptionId::ArtnetSendOnly).enabled());
    ui::click(dialog.check(OptionId::Artnet));
    ui::click(dialog.check(OptionId::Sacn));
    EXPECT_FALSE(dialog.interfaces(OptionId::ArtnetInterface).list.enabled());
    EXPECT_FALSE(dialog.edit(OptionId::NetworkHold).enabled()) << "neither output on";
}

TEST_F(OutputsDialogTest, OkGivesBackTheOptionsItWasOpenedWith)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--sacn"},
        {"--sacn", "--sacn-universes", "7,8", "--sacn-priority", "0", "--sacn-ttl", "5", "--sacn-sync", "9",
         "--sacn-channels", "1:1-200", "--sacn-channels", "2:5", "--sacn-preview", "--interface", "lo"},
        {"--sacn", "--sacn-unicast", "198.18.1.20", "--sacn-cid", "6f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"},
        {"--artnet", "--artnet-unicast", "198.18.1.30", "--artnet-unicast", "198.18.1.31", "--artnet-send-only"},
        {"--artnet", "--artnet-universes", "100,101", "--artnet-sync", "--network-hold", "5"},
        {"--sacn", "--artnet", "--interface", "lo", "--interface", "veth-bridge"},
        {"--sacn", "--artnet", "--sacn-interface", "lo", "--artnet-interface", "veth-bridge"},
        {"--usb", "A1=pro:1", "--usb", "C3=open:2", "--usb", "B2=lumeto", "--usb-rate", "30"},
        {"--allow", "198.18.7.0/24", "--allow", "198.19.1.3"},
        {"--main", "198.18.7.2", "--backup", "198.18.7.3", "--failover", "2500"},
        {"--sacn-input", "--sacn-input-universes", "11,12", "--merge", "htp", "--show-priority", "150"},
        {"--artnet-input", "--artnet-input-universes", "10,11", "--artnet-input-priority", "50", "--sacn",
         "--artnet"},
        // The inputs listen on --interface, also where no output is on or each has its own list.
        {"--sacn-input", "--interface", "lo", "--interface", "veth-bridge"},
        {"--sacn", "--sacn-interface", "veth-bridge", "--artnet-input", "--interface", "lo"},
        {"--sacn", "--sacn-interface", "veth-bridge", "--artnet", "--artnet-interface", "Ethernet 9", "--sacn-input",
         "--sacn-input-universes", "11,12", "--interface", "lo"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& arg : args)
            line += arg + " ";
        SCOPED_TRACE(line);
        const BridgeOptions options = optionsOf(args);
        applied.clear();
        dialog.open(options);
        ui::click(dialog.ok);
        ASSERT_EQ(applied.size(), 1u);
        expectSameOptions(applied[0], options);
        EXPECT_FALSE(dialog.shown());
    }
}

TEST_F(OutputsDialogTest, FieldsBecomeTheOptions)
{
    dialog.open(BridgeOptions{});
    ui::click(dialog.check(OptionId::Sacn));
    dialog.pair(OptionId::SacnUniverses).first.setText(" 10 ");
    dialog.pair(OptionId::SacnUniverses).second.setText("11");
    dialog.mode(OutputsPage::Sacn).box.setSelected(1);
    dialog.edit(OptionId::SacnUnicast).setText("198.18.1.20 198.18.1.21;198.18.1.22");
    dialog.interfaces(OptionId::SacnInterface).list.setChecked(0, true);
    ui::click(dialog.check(OptionId::Artnet));
    dialog.interfaces(OptionId::ArtnetInterface).list.setChecked(0, true);  // the same as sACN's: --interface
    dialog.edit(OptionId::NetworkHold).setText("12");
    dialog.usb().list.setSelected(1);
    dialog.usb().kind.setSelected(3);  // open
    EXPECT_TRUE(dialog.usb().universe.enabled());
    dialog.usb().universe.setSelected(1);
    EXPECT_TRUE(dialog.edit(OptionId::UsbRate).enabled());
    dialog.edit(OptionId::UsbRate).setText("25");
    EXPECT_EQ(dialog.usb().list.rows()[1][2], "open");
    ui::click(dialog.apply);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(dialog.shown()) << "Apply keeps it open";
    expectSameOptions(applied[0],
                      optionsOf({"--sacn", "--sacn-universes", "10,11", "--sacn-unicast", "198.18.1.20",
                                 "--sacn-unicast", "198.18.1.21", "--sacn-unicast", "198.18.1.22", "--artnet",
                                 "--interface", "lo", "--network-hold", "12", "--usb", "C3=open:2", "--usb-rate",
                                 "25"}));

    // Switched off, an output's settings stay out of the options.
    ui::click(dialog.check(OptionId::Sacn));
    ui::click(dialog.ok);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FALSE(applied[1].sacn.on);
    EXPECT_TRUE(applied[1].sacn.unicast.empty());
    EXPECT_EQ(applied[1].interfaces, (std::vector<std::string>{"lo"}));
}

TEST_F(OutputsDialogTest, ABadValueIsRefusedBesideItsFieldInTheCommandLinesWords)
{
    struct Case {
        const char* what;
        std::function<void(OutputsDialog&)> enter;
        std::function<FieldNote&(OutputsDialog&)> note;
        std::string line;
        int page;
    };
    const std::vector<Case> cases = {
        {"priority", [](OutputsDialog& d) { d.edit(OptionId::SacnPriority).setText("300"); },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::SacnPriority); },
         refusalOf("sacn-priority", "300"), 1},
        {"universes", [](OutputsDialog& d) { d.pair(OptionId::SacnUniverses).second.setText("1"); },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::SacnUniverses); },
         refusalOf("sacn-universes", "1,1"), 1},
        {"channels", [](OutputsDialog& d) { d.edit(OptionId::SacnChannels, 1).setText("1-600"); },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::SacnChannels, 1); },
         refusalOf("sacn-channels", "2:1-600"), 1},
        {"unicast", [](OutputsDialog& d) {
             d.mode(OutputsPage::Sacn).box.setSelected(1);
             d.edit(OptionId::SacnUnicast).setText("198.18.1.20, 239.255.0.1");
         },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::SacnUnicast); },
         refusalOf("sacn-unicast", "239.255.0.1"), 1},
        {"Port-Address", [](OutputsDialog& d) { d.pair(OptionId::ArtnetUniverses).first.setText("40000"); },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::ArtnetUniverses); },
         refusalOf("artnet-universes", "40000,1"), 2},
        {"hold", [](OutputsDialog& d) { d.edit(OptionId::NetworkHold).setText("0"); },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::NetworkHold); },
         refusalOf("network-hold", "0"), 0},
        {"rate", [](OutputsDialog& d) {
             d.usb().list.setSelected(0);
             d.usb().kind.setSelected(3);
             d.edit(OptionId::UsbRate).setText("50");
         },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::UsbRate); }, refusalOf("usb-rate", "50"), 0},
        {"more receivers than it takes", [](OutputsDialog& d) {
             std::string addresses;
             for (int i = 1; i <= 65; ++i)
                 addresses += "198.18.1." + std::to_string(i) + " ";
             d.mode(OutputsPage::Sacn).box.setSelected(1);
             d.edit(OptionId::SacnUnicast).setText(addresses);
         },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::SacnUnicast); },
         "--sacn-unicast: at most 64 receivers (65 given)", 1},
        // A check of the options together, worded as the command line words it.
        {"two interfaces of one universe", [](OutputsDialog& d) {
             for (int row : {0, 1}) {
                 d.usb().list.setSelected(row);
                 d.usb().kind.setSelected(2);
                 d.usb().universe.setSelected(0);
             }
         },
         [](OutputsDialog& d) -> FieldNote& { return d.note(OptionId::Usb); },
         "--usb: A1 and C3 are both pro interfaces of universe 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applied.clear();
        dialog.close();
        dialog.open(optionsOf({"--sacn", "--artnet"}));
        dialog.tabs.setCurrent(c.page == 0 ? 1 : 0);  // the dialog shows the page at fault
        c.enter(dialog);
        const std::string hint = c.note(dialog).label.caption();
        ui::click(dialog.ok);
        EXPECT_TRUE(applied.empty());
        EXPECT_TRUE(dialog.shown());
        EXPECT_TRUE(c.note(dialog).faulted());
        EXPECT_EQ(c.note(dialog).label.caption(), c.line);
        EXPECT_EQ(c.note(dialog).label.fontColor(), 0x0000C0u);
        if (c.page > 0 || c.what == std::string("rate")) {
            EXPECT_EQ(dialog.tabs.current(), c.page);
        }
        // Put right, the note shows its hint again and the options go.
        dialog.close();
        dialog.open(optionsOf({"--sacn", "--artnet"}));
        ui::click(dialog.ok);
        EXPECT_EQ(applied.size(), 1u);
        EXPECT_EQ(c.note(dialog).label.caption(), hint);
    }
}

TEST_F(OutputsDialogTest, UnicastWithoutAnAddressIsRefused)
{
    dialog.open(optionsOf({"--artnet"}));
    dialog.mode(OutputsPage::Artnet).box.setSelected(1);
    ui::click(dialog.ok);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(dialog.note(OptionId::ArtnetUnicast).faulted());
    EXPECT_EQ(dialog.tabs.current(), 2);
}

TEST_F(OutputsDialogTest, ShowsWhatTheOutputsSayOnceASecond)
{
    dialog.open(optionsOf({"--sacn", "--artnet", "--usb", "A1=pro:1", "--usb", "B2=open:2", "--interface", "lo"}));
    EXPECT_EQ(dialog.status(OutputsPage::Sacn).text.caption(), "Off");

    NetworkLinkStatus sending{"lo", "127.0.0.1", NetworkLinkStatus::State::Sending, "", 43.6};
    NetworkLinkStatus failing{"veth-bridge", "198.18.0.1", NetworkLinkStatus::State::Failing, "Network is unreachable",
                              0};
    NetworkLinkStatus waiting{"", "", NetworkLinkStatus::State::Waiting, "", 0};
    status.sacn = {sending};
    status.artnet = {failing, waiting};
    status.nodes = {{"198.18.0.2", "olad", "OLA Node", {0, 1}}};
    status.usb = {{"A1", true, ""}, {"B2", false, "not attached"}};
    ASSERT_TRUE(pumpUntil([&] { return dialog.status(OutputsPage::Sacn).text.caption() != "Off"; },
                          std::chrono::seconds(3)));

    EXPECT_EQ(dialog.status(OutputsPage::Sacn).text.caption(), "Sending on lo, 44 packets a second");
    EXPECT_EQ(dialog.status(OutputsPage::Sacn).light.brushColor(), 0x00A000u);
    EXPECT_EQ(dialog.status(OutputsPage::Artnet).text.caption(),
              "Failing on veth-bridge: Network is unreachable; waiting for its interface");
    EXPECT_EQ(dialog.status(OutputsPage::Artnet).light.brushColor(), 0x0000C0u);
    EXPECT_EQ(dialog.interfaces(OptionId::SacnInterface).list.rows()[0][2], "sending, 44/s");
    EXPECT_EQ(dialog.interfaces(OptionId::ArtnetInterface).list.rows()[1][2], "failing: Network is unreachable");
    EXPECT_EQ(dialog.nodes->rows(), (std::vector<ui::ListView::Row>{{"olad", "OLA Node", "198.18.0.2", "0, 1"}}));
    const auto usb = dialog.usb().list.rows();
    EXPECT_EQ(usb[0][4], "open");
    EXPECT_EQ(usb[2][4], "missing: not attached");

    // An interface plugged in while the dialog is open comes at the end; the others keep their rows.
    dialog.usb().list.setSelected(0);
    attached.insert(attached.begin(), {"D4", "OPEN DMX USB"});
    dialog.refresh();
    ASSERT_EQ(dialog.usb().list.rows().size(), 4u);
    EXPECT_EQ(dialog.usb().list.rows()[3][0], "D4");
    EXPECT_EQ(dialog.usb().list.selected(), 0);
}

TEST_F(OutputsDialogTest, CancelAndEscapeLeaveTheOptionsAsTheyWere)
{
    for (const char* how : {"Cancel", "Escape"}) {
        dialog.open(BridgeOptions{});
        ui::Application::instance().processEvents();
        dialog.check(OptionId::Sacn).setChecked(true);
        if (how == std::string("Cancel"))
            ui::click(dialog.cancel);
        else
            ui::pressKey(dialog, "Escape");
        EXPECT_FALSE(dialog.shown()) << how;
        EXPECT_TRUE(applied.empty()) << how;
        dialog.open(BridgeOptions{});
        EXPECT_FALSE(dialog.check(OptionId::Sacn).checked())
            << how << ": opened again, the fields come from the options";
        dialog.close();
    }
}

TEST_F(OutputsDialogTest, EnterInAFieldIsOk)
{
    dialog.open(BridgeOptions{});
    ui::Application::instance().processEvents();
    dialog.tabs.setCurrent(1);
    dialog.check(OptionId::Sacn).setChecked(true);
    dialog.edit(OptionId::SacnPriority).setText("120");
    dialog.edit(OptionId::SacnPriority).setFocus();
    ui::pressKey(dialog, "Enter");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].sacn.priority, 120);
    EXPECT_FALSE(dialog.shown());
}

TEST_F(OutputsDialogTest, FitsASmallScreenAtOneAndAHalfTimesTheSize)
{
    // 1366 x 768 at 150 %: 910 x 512 of the design's pixels, less the taskbar and some room.
    dialog.open(BridgeOptions{});
    const ui::Bounds outer = dialog.outerBounds();
    EXPECT_LE(outer.width, 880);
    EXPECT_LE(outer.height, 460);
    // The controls nearest each page's right and bottom edges lie inside the page.
    const std::vector<std::vector<ui::Control*>> edges = {
        {&dialog.usb().list, dialog.firstInterface.get(), &dialog.note(OptionId::UsbRate).label},
        {&dialog.check(OptionId::SacnPreview), &dialog.note(OptionId::SacnPreview).label,
         &dialog.interfaces(OptionId::SacnInterface).list, &dialog.note(OptionId::SacnInterface).label},
        {dialog.nodes.get(), &dialog.note(OptionId::ArtnetInterface).label},
        {&dialog.note(OptionId::Http).label, &dialog.statusPage->url, &dialog.statusPage->token},
        {&dialog.note(OptionId::Allow).label, &dialog.note(OptionId::ShowPriority).label, &dialog.showPlayers->list,
         &dialog.consoles->list},
    };
    for (int page = 0; page < dialog.tabs.pageCount(); ++page) {
        dialog.tabs.setCurrent(page);
        ui::Application::instance().processEvents();
        const ui::Bounds area = dialog.tabs.page(page).bounds();
        for (ui::Control* control : edges[static_cast<std::size_t>(page)]) {
            const ui::Bounds b = control->bounds();
            EXPECT_LE(b.left + b.width, area.width) << dialog.tabs.pageCaption(page);
            EXPECT_LE(b.top + b.height, area.height) << dialog.tabs.pageCaption(page);
        }
    }
}

TEST_F(OutputsDialogTest, StatusPageFieldsGiveTheOptionsAndShowWhereToOpenIt)
{
    statusPage = {"http://198.18.0.1:8080/", "0123456789abcdef0123456789abcdef"};
    BridgeOptions options;
    options.http.listen = http::ListenAddress{"198.18.0.1", 8080};
    dialog.open(options);
    EXPECT_EQ(dialog.edit(OptionId::Http).text(), "198.18.0.1:8080");
    EXPECT_EQ(dialog.edit(OptionId::HttpTokenFile).text(), "");
    EXPECT_EQ(dialog.statusPage->url.text(), "http://198.18.0.1:8080/");
    EXPECT_EQ(dialog.statusPage->token.text(), "0123456789abcdef0123456789abcdef");

    dialog.edit(OptionId::Http).setText("9090");
    dialog.edit(OptionId::HttpTokenFile).setText("/srv/show/token");
    ui::click(dialog.apply);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.back().http.listen, (http::ListenAddress{"127.0.0.1", 9090}));
    EXPECT_EQ(applied.back().http.tokenFile, "/srv/show/token");

    dialog.edit(OptionId::Http).setText("0.0.0.0:99999");
    ui::click(dialog.apply);
    EXPECT_EQ(applied.size(), 1u);
    EXPECT_EQ(dialog.tabs.current(), 3);
    EXPECT_NE(dialog.note(OptionId::Http).label.caption().find("bad value for --http: '0.0.0.0:99999'"),
              std::string::npos);

    dialog.edit(OptionId::Http).setText("");
    ui::click(dialog.apply);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FALSE(applied.back().http.listen) << "empty: off";
}

// ---- Opening it from the main window ---------------------------------------------------------

using OutputsFromTheWindow = WindowTest;

TEST_F(OutputsFromTheWindow, TheContextMenusFirstItemAndCtrlOOpenIt)
{
    form->setVisible(true);
    std::vector<std::vector<std::string>> menus;
    ui::setMenuObserver([&](const std::vector<std::string>& captions) {
        menus.push_back(captions);
        ui::chooseMenuItem(0);
    });
    ui::rightClick(form->LabelAddrHosts);
    ui::setMenuObserver(nullptr);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].front(), "Outputs...");
    ASSERT_TRUE(form->dlgOutputs);
    EXPECT_TRUE(form->dlgOutputs->shown());
    EXPECT_EQ(form->dlgOutputs->caption(), "Outputs");

    form->dlgOutputs->close();
    form->CheckBoxFTDI.setFocus();
    ui::pressKey(*form, "Ctrl+O");
    EXPECT_TRUE(form->dlgOutputs->shown());
    EXPECT_TRUE(form->CheckBoxFTDI.checked()) << "the key went to the menu, not the check box";
    form->dlgOutputs->close();
    form->setVisible(false);
}

TEST_F(OutputsFromTheWindow, OkKeepsTheOptionsForTheOwner)
{
    std::vector<BridgeOptions> given;
    form->OnOutputsApply = [&](const BridgeOptions& options) { given.push_back(options); };
    form->OpenOutputsDialog();
    form->dlgOutputs->check(OptionId::Artnet).setChecked(true);
    ui::click(form->dlgOutputs->ok);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_TRUE(given[0].artnet.on);
    EXPECT_TRUE(form->OutputsOptions.artnet.on);
    form->OpenOutputsDialog();
    EXPECT_TRUE(form->dlgOutputs->check(OptionId::Artnet).checked());
    form->dlgOutputs->close();
}

// The show players' part of the Sources page: their options in their fields and back, their
// wrong use beside the field at fault, and the show players heard, once a second.
TEST_F(OutputsDialogTest, SourcesPageGivesTheShowPlayersOptionsAndListsThem)
{
    constexpr int SourcesPage = 4;
    dialog.open(optionsOf({"--main", "198.18.7.2", "--backup", "198.18.7.3", "--failover", "2500"}));
    EXPECT_EQ(dialog.tabs.pageCaption(SourcesPage), "Sources");
    EXPECT_EQ(dialog.edit(OptionId::Allow).text(), "");
    EXPECT_EQ(dialog.edit(OptionId::Main).text(), "198.18.7.2");
    EXPECT_EQ(dialog.edit(OptionId::Backup).text(), "198.18.7.3");
    EXPECT_EQ(dialog.edit(OptionId::Failover).text(), "2500");
    dialog.close();

    struct Case {
        const char* what;
        std::function<void(OutputsDialog&)> enter;
        OptionId at;
        std::string line;
    };
    const Case cases[] = {
        {"a backup without a main", [](OutputsDialog& d) { d.edit(OptionId::Backup).setText("198.18.7.3"); },
         OptionId::Backup, "--backup needs --main"},
        {"a network with bits beyond its prefix",
         [](OutputsDialog& d) { d.edit(OptionId::Allow).setText("198.18.7.0/24, 198.19.0.1/15"); }, OptionId::Allow,
         refusalOf("allow", "198.19.0.1/15")},
        {"allowed networks beside a main", [](OutputsDialog& d) {
             d.edit(OptionId::Allow).setText("198.18.7.0/24");
             d.edit(OptionId::Main).setText("198.18.7.2");
         },
         OptionId::Allow, "--allow cannot go together with --main: the main and the backup are then the only show "
                          "players"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applied.clear();
        dialog.open(BridgeOptions{});
        c.enter(dialog);
        ui::click(dialog.ok);
        EXPECT_TRUE(applied.empty());
        EXPECT_EQ(dialog.note(c.at).label.caption(), c.line);
        EXPECT_EQ(dialog.tabs.current(), SourcesPage);
        dialog.close();
    }

    dialog.open(BridgeOptions{});
    dialog.edit(OptionId::Allow).setText("198.18.7.0/24 198.19.1.3");
    ui::click(dialog.apply);
    ASSERT_EQ(applied.size(), 1u);
    expectSameOptions(applied[0], optionsOf({"--allow", "198.18.7.0/24", "--allow", "198.19.1.3"}));

    using Role = ListedShowPlayer::Role;
    showPlayers = {{"198.18.7.2", Role::Main, false, 0}, {"198.18.7.3", Role::Backup, true, 43.6},
                   {"198.18.7.4", Role::Other, true, 25}};
    ASSERT_TRUE(pumpUntil([&] { return dialog.showPlayers->list.rows().size() == 3; }, std::chrono::seconds(3)));
    EXPECT_EQ(dialog.showPlayers->list.rows(),
              (std::vector<ui::ListView::Row>{{"198.18.7.2", "main", "silent", "0"},
                                              {"198.18.7.3", "backup", "live", "44"},
                                              {"198.18.7.4", "", "live", "25"}}));
}

// The consoles' part of the Sources page: the merge's options in their fields and back, greyed
// while their input is off, their wrong use beside the field at fault, and the consoles heard,
// once a second from the outputs' status.
TEST_F(OutputsDialogTest, SourcesPageGivesTheMergesOptionsAndListsTheConsoles)
{
    constexpr int SourcesPage = 4;
    dialog.open(optionsOf({"--artnet-input", "--artnet-input-universes", "10,11", "--artnet-input-priority", "60",
                           "--merge", "htp", "--show-priority", "140"}));
    EXPECT_FALSE(dialog.check(OptionId::SacnInput).checked());
    EXPECT_FALSE(dialog.pair(OptionId::SacnInputUniverses).first.enabled()) << "sACN's input is off";
    EXPECT_TRUE(dialog.check(OptionId::ArtnetInput).checked());
    EXPECT_EQ(dialog.pair(OptionId::ArtnetInputUniverses).first.text(), "10");
    EXPECT_EQ(dialog.pair(OptionId::ArtnetInputUniverses).second.text(), "11");
    EXPECT_EQ(dialog.edit(OptionId::ArtnetInputPriority).text(), "60");
    EXPECT_EQ(dialog.choice(OptionId::Merge).box.selectedText(), "htp");
    EXPECT_EQ(dialog.edit(OptionId::ShowPriority).text(), "140");
    EXPECT_TRUE(dialog.interfaces(OptionId::SacnInterface).list.enabled()) << "the inputs listen on --interface";

    // Art-Net's input off and sACN's on: the merge stays, Art-Net's fields are greyed and left out.
    ui::click(dialog.check(OptionId::ArtnetInput));
    EXPECT_FALSE(dialog.edit(OptionId::ArtnetInputPriority).enabled());
    EXPECT_FALSE(dialog.choice(OptionId::Merge).box.enabled()) << "no input is on";
    ui::click(dialog.check(OptionId::SacnInput));
    EXPECT_TRUE(dialog.choice(OptionId::Merge).box.enabled());
    dialog.pair(OptionId::SacnInputUniverses).first.setText("21");
    dialog.pair(OptionId::SacnInputUniverses).second.setText("22");
    dialog.choice(OptionId::Merge).box.setSelected(0);
    ui::click(dialog.apply);
    ASSERT_EQ(applied.size(), 1u);
    expectSameOptions(applied[0], optionsOf({"--sacn-input", "--sacn-input-universes", "21,22", "--merge", "priority",
                                             "--show-priority", "140"}));
    dialog.close();

    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::function<void(OutputsDialog&)> enter;
        OptionId at;
        std::string line;
    };
    const Case cases[] = {
        {"an input universe that sACN sends", {"--sacn"},
         [](OutputsDialog& d) { ui::click(d.check(OptionId::SacnInput)); }, OptionId::SacnInputUniverses,
         "--sacn-input-universes: universe 1 is one of --sacn-universes too; the bridge would take its own output "
         "back"},
        {"a Port-Address that Art-Net sends", {"--artnet", "--artnet-input", "--artnet-input-universes", "10,11"},
         [](OutputsDialog& d) { d.pair(OptionId::ArtnetInputUniverses).first.setText("1"); },
         OptionId::ArtnetInputUniverses,
         "--artnet-input-universes: Port-Address 1 is one of --artnet-universes too; the bridge would take its own "
         "output back"},
        {"a priority beyond 200", {"--sacn-input"},
         [](OutputsDialog& d) { d.edit(OptionId::ShowPriority).setText("300"); }, OptionId::ShowPriority,
         refusalOf("show-priority", "300")},
        {"the same universe twice", {"--sacn-input"},
         [](OutputsDialog& d) { d.pair(OptionId::SacnInputUniverses).second.setText("1"); },
         OptionId::SacnInputUniverses, refusalOf("sacn-input-universes", "1,1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applied.clear();
        dialog.open(optionsOf(c.options));
        dialog.tabs.setCurrent(0);
        c.enter(dialog);
        ui::click(dialog.ok);
        EXPECT_TRUE(applied.empty());
        EXPECT_TRUE(dialog.note(c.at).faulted());
        EXPECT_EQ(dialog.note(c.at).label.caption(), c.line);
        EXPECT_EQ(dialog.note(c.at).label.fontColor(), 0x0000C0u);
        EXPECT_EQ(dialog.tabs.current(), SourcesPage);
        dialog.close();
    }

    dialog.open(optionsOf({"--sacn-input", "--artnet-input"}));
    status.consoles = {{"sACN", "FOH desk", "5d9b2c1e-7a43-4f08-9e61-3b2d4c5a6f70", 11, 1, 120, false, true, 96},
                       {"Art-Net", "", "198.18.0.31", 10, 2, 100, false, false, 0},
                       {"sACN", "", "0c4e8a2f-91d3-4b67-a5f0-7e2d1c3b4a59", 12, 2, 100, true, true, 512}};
    ASSERT_TRUE(pumpUntil([&] { return dialog.consoles->list.rows().size() == 3; }, std::chrono::seconds(3)));
    EXPECT_EQ(dialog.consoles->list.rows(),
              (std::vector<ui::ListView::Row>{
                  {"FOH desk", "11 to 1", "120", "live", "96", "5d9b2c1e-7a43-4f08-9e61-3b2d4c5a6f70"},
                  {"(Art-Net)", "10 to 2", "100", "lost", "0", "198.18.0.31"},
                  {"(sACN)", "12 to 2", "100, per channel", "live", "512", "0c4e8a2f-91d3-4b67-a5f0-7e2d1c3b4a59"}}));
}
