// What the Pro widgets and the two-output widgets share at open: the serial line, and the two
// questions whose answers the log shows.
#pragma once

#include <chrono>

#include "output/usbProtocol.h"

namespace widget {

// How long a widget has to answer each question at open.
constexpr std::chrono::milliseconds AnswerWait{250};
// The line of widgets built on a UART chip, as the field's tools set it: 115200 baud, 8 data bits,
// one stop bit, no parity.
constexpr std::uint32_t LineBaudRate = 115200;

// The driver calls of a widget's line and questions.
constexpr ftdi::Extras LineCalls = ftdi::BaudRateCall | ftdi::LinePropertiesCall | ftdi::LatencyCall | ftdi::ReadCall;

// The serial line as above, and the shortest latency timer, so that answers come quickly. A
// widget built on a FIFO chip has no such line: its refusals are ignored.
void SetUpLine(const UsbLink& link);
// Asks for the widget's serial number (label 10) and its parameters (label 3), at most
// AnswerWait each, and says what it answered; a widget that answers neither is said once (in
// `toldSilent`) and driven all the same. Changes nothing in the widget.
void AskWidget(const UsbLink& link, bool& toldSilent);

}  // namespace widget
