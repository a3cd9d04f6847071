// Messages of the DMX USB Pro widget protocol, as the widgets of that family and their
// compatibles take them: 0x7E, a label, the data length (LSB, MSB), the data, 0xE7.
// Pure; the output thread of a widget writes what these build and reads its answers with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace widget {

constexpr std::uint8_t StartOfMessage = 0x7E;
constexpr std::uint8_t EndOfMessage = 0xE7;
constexpr std::uint8_t GetParametersLabel = 3;  // "Get Widget Parameters"
constexpr std::uint8_t SendDmxLabel = 6;        // "Output Only Send DMX Packet"
constexpr std::uint8_t GetSerialLabel = 10;     // "Get Widget Serial Number"
// Widgets with two DMX outputs take each in a message of the same layout as label 6.
constexpr std::uint8_t SendDmxPort1Label = 100;
constexpr std::uint8_t SendDmxPort2Label = 101;

constexpr std::size_t Levels = 512;
constexpr std::size_t HeaderSize = 4;
// Label 6 with start code 0 and the 512 levels.
constexpr std::size_t DmxMessageSize = HeaderSize + 1 + Levels + 1;

// Label 6 (or `label`, of the same layout) carrying start code 0 and `levels`.
void EncodeDmxMessage(std::span<const std::uint8_t, Levels> levels, std::span<std::uint8_t, DmxMessageSize> out,
                      std::uint8_t label = SendDmxLabel);

// The questions asked at open: the serial number (no data), and the parameters (a user
// configuration size of 0, so that the answer carries none).
std::array<std::uint8_t, 5> SerialRequest();
std::array<std::uint8_t, 7> ParametersRequest();

// Whole answers to the two questions: the serial number in 4 bytes, the parameters in 5.
constexpr std::size_t SerialAnswerSize = HeaderSize + 4 + 1;
constexpr std::size_t ParametersAnswerSize = HeaderSize + 5 + 1;

// The data of the first whole message with `label` among `bytes` (answers may follow other
// bytes, such as received DMX); nothing when there is none yet.
std::optional<std::vector<std::uint8_t>> FindMessage(std::span<const std::uint8_t> bytes, std::uint8_t label);

struct Parameters {
    std::uint8_t firmwareMajor;
    std::uint8_t firmwareMinor;
    std::uint8_t breakTime;  // units of 10.67 µs
    std::uint8_t mabTime;    // units of 10.67 µs
    std::uint8_t rate;       // frames a second; 0 is as fast as the widget can
};

// The answer to label 3: at least five bytes of data.
std::optional<Parameters> ReadParameters(std::span<const std::uint8_t> data);
// The answer to label 10: four bytes, least significant first, shown as the widget's label does.
std::optional<std::string> ReadSerial(std::span<const std::uint8_t> data);

// "firmware 2.4, break 96 µs, mark-after-break 11 µs, 40 frames/s" for the log.
std::string ParametersText(const Parameters& parameters);

}  // namespace widget
