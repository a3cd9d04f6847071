#include "app/mainUnit.h"

namespace {
constexpr int MonitoredChannels = 16;
constexpr int Universe2 = 512;
}  // namespace

std::string ChannelText(const std::uint8_t* channels)
{
    std::string text;
    for (int i = 0; i < MonitoredChannels; ++i) {
        text += std::to_string(channels[i]);
        text += ' ';
    }
    return text;
}

ui::Color SwatchColor(const std::uint8_t* channels)
{
    return channels[0] | channels[1] << 8 | channels[2] << 16;
}

void TmainForm::TimerTestTimer(void*)
{
    // The levels the outputs got: DmxFrame, or its merge with the consoles' levels.
    const std::uint8_t* DmxFrame = Root.OutputLevels();
    LabelStream1.setCaption(ChannelText(DmxFrame));
    Shape1.setBrushColor(SwatchColor(DmxFrame));
    LabelStream2.setCaption(ChannelText(DmxFrame + Universe2));
    Shape2.setBrushColor(SwatchColor(DmxFrame + Universe2));
}
