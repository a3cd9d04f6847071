#include "output/proWidget.h"

#include "output/widgetLine.h"
#include "output/widgetMessage.h"

bool ProWidget::setUp(const UsbLink& link)
{
    widget::SetUpLine(link);
    levels_.force();
    return true;
}

bool ProWidget::opened(const UsbLink& link, const UsbFrame& frame)
{
    // The newest levels first, then the questions, which may take their time.
    if (!send(link, frame))
        return false;
    widget::AskWidget(link, toldSilent_);
    return true;
}

bool ProWidget::send(const UsbLink& link, const UsbFrame& frame)
{
    const std::span<const std::uint8_t, 512> levels(frame.channels.data() + first_, 512);
    const auto now = Clock::now();
    if (!levels_.due(levels, now))
        return true;
    std::array<std::uint8_t, widget::DmxMessageSize> message;
    widget::EncodeDmxMessage(levels, message);
    if (!link.write(message.data(), message.size())) {
        levels_.failed(now);
        return false;
    }
    levels_.sent(levels, now);
    return true;
}
