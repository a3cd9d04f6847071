// Art-Net packets laid out by hand, for tests: the ID, and ArtPollReply packets as nodes send them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

const Bytes ArtNetId{'A', 'r', 't', '-', 'N', 'e', 't', 0x00};

// An ArtPollReply laid out by hand at the Art-Net 4 document's offsets.
struct ReplyBytes {
    Bytes bytes = Bytes(239, 0x00);

    ReplyBytes()
    {
        std::copy(ArtNetId.begin(), ArtNetId.end(), bytes.begin());
        bytes[8] = 0x00;
        bytes[9] = 0x21;
    }
    ReplyBytes& ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
    {
        bytes[10] = a;
        bytes[11] = b;
        bytes[12] = c;
        bytes[13] = d;
        return *this;
    }
    ReplyBytes& switches(std::uint8_t net, std::uint8_t sub)
    {
        bytes[18] = net;
        bytes[19] = sub;
        return *this;
    }
    ReplyBytes& shortName(const Bytes& name)
    {
        std::copy(name.begin(), name.end(), bytes.begin() + 26);
        return *this;
    }
    ReplyBytes& longName(const Bytes& name)
    {
        std::copy(name.begin(), name.end(), bytes.begin() + 44);
        return *this;
    }
    // NumPorts (low byte), then PortTypes[i] and SwOut[i] of each given port.
    ReplyBytes& ports(std::uint8_t numPorts,
                      const std::vector<std::pair<std::uint8_t, std::uint8_t>>& typeAndSwOut)
    {
        bytes[173] = numPorts;
        for (std::size_t i = 0; i < typeAndSwOut.size(); ++i) {
            bytes[174 + i] = typeAndSwOut[i].first;
            bytes[190 + i] = typeAndSwOut[i].second;
        }
        return *this;
    }
    ReplyBytes& bindIndex(std::uint8_t index)
    {
        bytes[211] = index;
        return *this;
    }
    ReplyBytes& size(std::size_t n)
    {
        bytes.resize(n, 0x00);
        return *this;
    }
};
