#include "fuzzIntake.h"

#include "log/reporter.h"

namespace {

class SaysNothing : public Reporter {
public:
    void say(const std::string&, ReportTo) override {}
};

}  // namespace

FuzzedIntake fuzzIntake()
{
    // Never destroyed: libFuzzer ends the process without unwinding.
    static auto* reporter = new SaysNothing;
    static auto* store = new FrameStore;
    static auto* players = new ShowPlayerTally;
    static auto* gate = new ShowPlayerGate(*store, *reporter);
    static auto* tcp = new TcpReceiver(*gate, *players, *reporter);
    // The target calls the datagram handler itself: nothing is ever handed over.
    static auto* udp = new UdpReceiver(*gate, *players, *reporter, [](std::function<void()> fn) { fn(); }, [] {});
    return {*store, *gate, *tcp, *udp};
}

void tickAndCheck(FrameStore& store)
{
    const StoreSnapshot before = snapshotStore(store);
    if (before.count < 0 || before.count > InputCapacity)
        invariantBroken("InputCount outside 0..1052 before a tick");
    std::vector<std::uint8_t> expected = before.current;
    if (before.count > 0) {
        const std::size_t channels = static_cast<std::size_t>(before.count) - 1;
        if (FrameSum(before.buffer.data(), channels) == before.buffer[channels])
            std::memcpy(expected.data(), before.buffer.data(), channels);
    }
    store.TakeFrame();
    const StoreSnapshot after = snapshotStore(store);
    if (after.count != 0)
        invariantBroken("something still pending after a tick");
    if (after.current != expected)
        invariantBroken("the current frame is not what the pending frame and its checksum make it");
}
