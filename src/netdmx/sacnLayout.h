// The fields of E1.31 that the sACN encoders and the parser of arriving packets share.
#pragma once

#include <array>
#include <cstdint>

namespace netdmx::sacnLayout {

constexpr std::uint16_t PreambleSize = 0x0010;
constexpr std::uint16_t PostambleSize = 0x0000;
constexpr std::array<std::uint8_t, 12> AcnPacketIdentifier{'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr std::uint32_t VectorRootE131Data = 0x00000004;
constexpr std::uint32_t VectorRootE131Extended = 0x00000008;
constexpr std::uint32_t VectorE131DataPacket = 0x00000002;
constexpr std::uint32_t VectorE131ExtendedSynchronization = 0x00000001;
constexpr std::uint32_t VectorE131ExtendedDiscovery = 0x00000002;
constexpr std::uint32_t VectorUniverseDiscoveryUniverseList = 0x00000001;
constexpr std::uint8_t VectorDmpSetProperty = 0x02;
constexpr std::uint8_t DmpAddressAndDataType = 0xA1;
constexpr std::uint8_t OptionPreviewData = 0x80;
constexpr std::uint8_t OptionStreamTerminated = 0x40;
constexpr std::uint8_t OptionForceSynchronization = 0x20;

}  // namespace netdmx::sacnLayout
