// Fuzz target: datagrams of any size and stamp handed to the real UDP datagram handler, with
// ticks in between, from a sender whose stamps start at any baseline and that the show players
// allowed may refuse. Checks that an acknowledged datagram is one of 8 to 1060 bytes from a sender
// admitted, with a stamp of its time line (never below 0, never the last one again), acknowledged
// with its stamp and stored; that one above every stamp taken is always taken; that anything else
// changes neither the pending frame nor the sender's last stamp; and the rules of the tick
// (fuzzIntake.h).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/loopbackPeer.h"
#include "fuzzIntake.h"
#include "intake/udpStamp.h"

namespace {

// Where the handler sends its acknowledgements.
loopback::UdpPeer& acknowledgementSink()
{
    static loopback::UdpPeer sink;
    return sink;
}

// Loopback delivers a datagram within the send, so an acknowledgement is there at once.
std::vector<std::uint8_t> takeAcknowledgement()
{
    const auto datagram = acknowledgementSink().receive(0);
    return datagram ? datagram->bytes : std::vector<std::uint8_t>{};
}

// A stamp just above or at/below the last accepted one, or any stamp at all.
std::int64_t chooseStamp(FuzzedDataProvider& input, std::int64_t last)
{
    const auto delta = input.ConsumeIntegralInRange<std::int64_t>(0, 3);
    std::int64_t stamp = 0;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return __builtin_add_overflow(last, delta + 1, &stamp) ? last : stamp;
    case 1: return __builtin_sub_overflow(last, delta, &stamp) ? last : stamp;
    default: return input.ConsumeIntegral<std::int64_t>();
    }
}

constexpr netdmx::Ipv4 Sender = 0x7F000001;  // 127.0.0.1, where the acknowledgements' sink is

// What the target has seen taken: the highest stamp, or the baseline before the first.
struct Taken {
    std::int64_t highest;
};

void handleAndCheck(const FuzzedIntake& intake, FuzzedDataProvider& input, bool admitted, Taken& taken)
{
    const std::size_t size = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(0, 1100)
                                                 : input.ConsumeIntegralInRange<std::size_t>(0, 65535);
    std::vector<std::uint8_t> datagram = input.ConsumeBytes<std::uint8_t>(size);
    datagram.resize(size);
    std::int64_t stamp = 0;
    if (size >= StampBytes) {
        stamp = chooseStamp(input, intake.udp.TimeLines.LastStamp(Sender));
        for (std::size_t i = 0; i < StampBytes; ++i)
            datagram[size - StampBytes + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(stamp) >> (8 * i));
    }
    // A datagram the size of its contents: any read past its end is a finding.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[std::max<std::size_t>(size, 1)]);
    std::copy(datagram.begin(), datagram.end(), exact.get());

    const std::int64_t lastBefore = intake.udp.TimeLines.LastStamp(Sender);
    const StoreSnapshot before = snapshotStore(intake.store);
    intake.udp.fUDPServerUDPRead(exact.get(), size, "127.0.0.1");
    const StoreSnapshot after = snapshotStore(intake.store);
    const std::vector<std::uint8_t> acknowledgement = takeAcknowledgement();

    const bool fits = size >= StampBytes && size <= StampBytes + InputCapacity;
    if (!acknowledgement.empty()) {
        const auto n = static_cast<std::int32_t>(size - StampBytes);
        if (!fits || !admitted)
            invariantBroken("a datagram too short, too long or from a sender refused was acknowledged");
        if (stamp < 0 || stamp == lastBefore)
            invariantBroken("a stamp below 0, or the last one again, was taken");
        if (intake.udp.TimeLines.LastStamp(Sender) != stamp)
            invariantBroken("an accepted stamp did not become the last one");
        if (acknowledgement != std::vector<std::uint8_t>(datagram.end() - StampBytes, datagram.end()))
            invariantBroken("an accepted datagram was not acknowledged with its stamp");
        if (after.count != n || !std::equal(datagram.begin(), datagram.begin() + n, after.buffer.begin()))
            invariantBroken("an accepted datagram's frame is not the pending one");
        taken.highest = std::max(taken.highest, stamp);
    } else {
        if (fits && admitted && stamp >= 0 && stamp > taken.highest)
            invariantBroken("a stamp above every one taken was refused");
        if (intake.udp.TimeLines.LastStamp(Sender) != lastBefore)
            invariantBroken("a refused datagram moved the last stamp");
        if (after.count != before.count || after.buffer != before.buffer)
            invariantBroken("a refused datagram changed the pending frame");
    }
    if (after.count < 0 || after.count > InputCapacity)
        invariantBroken("InputCount outside 0..1052");
    if (after.current != before.current)
        invariantBroken("the handler changed the current frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzedIntake intake = fuzzIntake();
    intake.udp.UdpReplyPort = acknowledgementSink().localPort();
    FuzzedDataProvider input(data, size);
    // A start of the listener at any time of this PC's clock: every sender afresh.
    Taken taken{input.ConsumeIntegral<std::int64_t>()};
    intake.udp.TimeLines = SenderTimeLines(taken.highest, SenderTimeLines::Clock::now());
    const bool admitted = input.ConsumeIntegralInRange<int>(0, 7) != 0;
    ShowPlayerSettings players;
    if (!admitted)
        players.allow = {*ParseAllowedNetwork("198.18.0.0/15")};
    intake.gate.Use(players);
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeIntegralInRange<int>(0, 3) == 0)
            tickAndCheck(intake.store);
        else
            handleAndCheck(intake, input, admitted, taken);
    }
    tickAndCheck(intake.store);
    return 0;
}
