// A widget of the DMX USB Pro family (kind pro): one universe in label 6 messages, on each
// change and at least once a second (widgetLevels.h). At open its serial line is set
// (widgetLine.h), the newest levels go out first, then its serial number and parameters are asked.
#pragma once

#include "output/usbProtocol.h"
#include "output/widgetLine.h"
#include "output/widgetLevels.h"

class ProWidget final : public UsbProtocol {
public:
    explicit ProWidget(int universe) : first_(universe == 2 ? 512 : 0) {}

    ftdi::Extras needs() const override { return widget::LineCalls; }
    bool setUp(const UsbLink& link) override;
    bool opened(const UsbLink& link, const UsbFrame& frame) override;
    Clock::time_point due() const override { return levels_.next(); }
    bool wakesOnFrame() const override { return true; }
    bool send(const UsbLink& link, const UsbFrame& frame) override;
    bool stillThere(const UsbLink& link) override { return AnswersPoll(link); }

private:
    const std::size_t first_;  // of the universe's channels in a frame
    widget::LevelsDue levels_;
    bool toldSilent_ = false;
};
