#include "output/dualWidget.h"

#include <algorithm>

#include "output/widgetLine.h"
#include "output/widgetMessage.h"

bool DualWidget::setUp(const UsbLink& link)
{
    widget::SetUpLine(link);
    for (widget::LevelsDue& output : levels_)
        output.force();
    return true;
}

bool DualWidget::opened(const UsbLink& link, const UsbFrame& frame)
{
    if (!send(link, frame))
        return false;
    widget::AskWidget(link, toldSilent_);
    return true;
}

DualWidget::Clock::time_point DualWidget::due() const
{
    return std::min(levels_[0].next(), levels_[1].next());
}

bool DualWidget::send(const UsbLink& link, const UsbFrame& frame)
{
    constexpr std::uint8_t labels[] = {widget::SendDmxPort1Label, widget::SendDmxPort2Label};
    const auto now = Clock::now();
    bool ok = true;
    for (std::size_t output = 0; output < 2; ++output) {
        const std::span<const std::uint8_t, 512> levels(frame.channels.data() + output * 512, 512);
        if (!levels_[output].due(levels, now))
            continue;
        std::array<std::uint8_t, widget::DmxMessageSize> message;
        widget::EncodeDmxMessage(levels, message, labels[output]);
        if (link.write(message.data(), message.size())) {
            levels_[output].sent(levels, now);
        } else {
            levels_[output].failed(now);
            ok = false;
        }
    }
    return ok;
}
