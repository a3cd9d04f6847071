// A widget of the Pro protocol with two DMX outputs (kind dual): universe 1 in label 100 and
// universe 2 in label 101 messages (the layout of label 6), each on its own changes and at least
// once a second (widgetLevels.h), with the line, the first levels and the questions at open as
// for a Pro widget.
#pragma once

#include <array>

#include "output/usbProtocol.h"
#include "output/widgetLine.h"
#include "output/widgetLevels.h"

class DualWidget final : public UsbProtocol {
public:
    ftdi::Extras needs() const override { return widget::LineCalls; }
    bool setUp(const UsbLink& link) override;
    bool opened(const UsbLink& link, const UsbFrame& frame) override;
    Clock::time_point due() const override;
    bool wakesOnFrame() const override { return true; }
    bool send(const UsbLink& link, const UsbFrame& frame) override;
    bool stillThere(const UsbLink& link) override { return AnswersPoll(link); }

private:
    std::array<widget::LevelsDue, 2> levels_;  // of outputs 1 and 2
    bool toldSilent_ = false;
};
