#include "output/widgetLine.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "output/widgetMessage.h"

namespace widget {

namespace {

using Clock = std::chrono::steady_clock;

// Writes `question` and waits a bounded time for the answer of `label`, `answerSize` bytes.
std::optional<std::vector<std::uint8_t>> answer(const UsbLink& link, std::uint8_t label,
                                                std::span<const std::uint8_t> question, std::size_t answerSize)
{
    if (!link.write(question.data(), question.size()))
        return std::nullopt;
    std::vector<std::uint8_t> received;
    const auto giveUp = Clock::now() + AnswerWait;
    // Reads as much as the answer takes; other bytes before it (received DMX) cost more reads.
    while (Clock::now() < giveUp && received.size() < 4096) {
        std::uint8_t chunk[64];
        std::uint32_t got = 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        const auto asked = static_cast<std::uint32_t>(std::min(answerSize, sizeof chunk));
        if (link.driver.read(link.handle, chunk, asked, got, std::max(left, std::chrono::milliseconds(1))) != ftdi::Ok)
            return std::nullopt;
        received.insert(received.end(), chunk, chunk + got);
        if (auto data = FindMessage(received, label))
            return data;
    }
    return std::nullopt;
}

}  // namespace

void SetUpLine(const UsbLink& link)
{
    link.driver.setBaudRate(link.handle, LineBaudRate);
    link.driver.setLineProperties(link.handle, 8, ftdi::StopBits::One, ftdi::Parity::None);
    link.driver.setMinimumLatency(link.handle);
}

void AskWidget(const UsbLink& link, bool& toldSilent)
{
    const auto serialAnswer = answer(link, GetSerialLabel, SerialRequest(), SerialAnswerSize);
    const auto parameterAnswer = answer(link, GetParametersLabel, ParametersRequest(), ParametersAnswerSize);
    const auto serial = serialAnswer ? ReadSerial(*serialAnswer) : std::nullopt;
    const auto parameters = parameterAnswer ? ReadParameters(*parameterAnswer) : std::nullopt;
    if (!serial && !parameters) {
        if (!toldSilent)
            link.reporter.say(link.name + " does not answer as a widget does; it is driven all the same", ReportTo::Both);
        toldSilent = true;
        return;
    }
    std::string line = link.name + ": widget";
    if (serial)
        line += " serial number " + *serial;
    if (parameters)
        line += std::string(serial ? ", " : " ") + ParametersText(*parameters);
    link.reporter.say(line, ReportTo::Both);
}

}  // namespace widget
