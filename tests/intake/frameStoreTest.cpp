#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "intake/frameStore.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Channel bytes followed by their checksum, optionally off by `skew`.
Bytes frame(Bytes channels, int skew = 0)
{
    channels.push_back(static_cast<std::uint8_t>(FrameSum(channels.data(), channels.size()) + skew));
    return channels;
}

Bytes ramp(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

constexpr std::uint8_t Before = 0x5A;  // what DmxFrame holds before each case

struct Case {
    std::string name;
    std::vector<Bytes> stored;  // stored in this order before one tick
    Bytes expectedPrefix;       // DmxFrame from byte 0 after the tick; the rest keeps Before
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> cases()
{
    const Bytes full = ramp(1024);
    Bytes secondFull = ramp(1024);
    std::reverse(secondFull.begin(), secondFull.end());
    return {
        {"full frame", {frame(full)}, full},
        {"checksum off by one", {frame(full, 1)}, {}},
        {"all 255 carries checksum 0", {frame(Bytes(1024, 255))}, Bytes(1024, 255)},
        {"513 bytes change universe 1 only", {frame(ramp(512))}, ramp(512)},
        {"1 byte holding 0 passes and changes nothing", {Bytes{0}}, {}},
        {"1 byte holding 9 fails", {Bytes{9}}, {}},
        {"1040 bytes land beyond universe 2", {frame(ramp(1039))}, ramp(1039)},
        {"second of two frames wins", {frame(full), frame(secondFull)}, secondFull},
        {"valid frame replaced by a bad one", {frame(full), frame(secondFull, -1)}, {}},
        {"no frame", {}, {}},
    };
}

}  // namespace

class FrameStoreTest : public ::testing::Test {
protected:
    ::FrameStore store;
};

class FrameStoreCases : public FrameStoreTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FrameStoreCases, TickTakesTheLastStoredFrameWhenItsChecksumHolds)
{
    std::fill(std::begin(store.DmxFrame), std::end(store.DmxFrame), Before);

    for (const Bytes& f : GetParam().stored)
        ASSERT_TRUE(store.StoreFrame(f.data(), static_cast<std::int32_t>(f.size())));
    store.TakeFrame();

    Bytes expected(std::begin(store.DmxFrame), std::end(store.DmxFrame));
    std::fill(expected.begin(), expected.end(), Before);
    std::copy(GetParam().expectedPrefix.begin(), GetParam().expectedPrefix.end(), expected.begin());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), store.DmxFrame));
    EXPECT_EQ(store.InputCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameStoreCases, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST_F(FrameStoreTest, LengthsBeyondTheBufferStoreNothing)
{
    const Bytes big(2000, 1);
    const Bytes pending = frame(ramp(10));
    ASSERT_TRUE(store.StoreFrame(pending.data(), static_cast<std::int32_t>(pending.size())));
    for (std::int32_t n : {1053, 2000, -1})
        EXPECT_FALSE(store.StoreFrame(big.data(), n)) << n;
    EXPECT_EQ(store.InputCount, 11);  // the pending frame is untouched
    EXPECT_TRUE(store.StoreFrame(big.data(), 1052));
    EXPECT_EQ(store.InputCount, 1052);
    EXPECT_TRUE(store.StoreFrame(nullptr, 0));  // an empty store discards what is pending
    EXPECT_EQ(store.InputCount, 0);
}

TEST_F(FrameStoreTest, ATickTakesAFrameStoredFromAnotherThread)
{
    const Bytes f = frame(ramp(1024));
    std::thread sender([&] { store.StoreFrame(f.data(), static_cast<std::int32_t>(f.size())); });
    sender.join();
    EXPECT_TRUE(store.TakeFrame());
    EXPECT_EQ(store.DmxFrame[1], 10);
    EXPECT_TRUE(std::equal(f.begin(), f.end() - 1, store.DmxFrame));
}

namespace {

// Takes the arrivals as an output would; `during` runs inside each call.
class RecordedArrivals : public FrameArrivals {
public:
    void frameArrived(const ArrivedFrame& frame) override
    {
        if (during)
            during();
        std::lock_guard held(lock_);
        frames_.push_back(frame);
    }
    std::vector<ArrivedFrame> frames() const
    {
        std::lock_guard held(lock_);
        return frames_;
    }
    std::function<void()> during;

private:
    mutable std::mutex lock_;
    std::vector<ArrivedFrame> frames_;
};

}  // namespace

TEST_F(FrameStoreTest, EachValidFrameGoesToTheArrivalsAsItIsStoredWithTheChannelsOfTheFramesBefore)
{
    RecordedArrivals arrivals;
    store.HandArrivalsTo(&arrivals);
    const Bytes full = ramp(1024);
    const Bytes shortOne(512, 0x44);  // universe 1 alone
    ASSERT_TRUE(store.StoreFrame(frame(full).data(), 1025));
    ASSERT_TRUE(store.StoreFrame(frame(full, 1).data(), 1025));  // checksum off: not handed over
    ASSERT_TRUE(store.StoreFrame(nullptr, 0));
    ASSERT_TRUE(store.StoreFrame(frame(shortOne).data(), 513));
    const Bytes zero{0};  // a valid frame without channels
    ASSERT_TRUE(store.StoreFrame(zero.data(), 1));

    const std::vector<ArrivedFrame> got = arrivals.frames();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), got[0].channels.begin()));
    Bytes merged = full;
    std::copy(shortOne.begin(), shortOne.end(), merged.begin());
    EXPECT_TRUE(std::equal(merged.begin(), merged.end(), got[1].channels.begin())) << "universe 2 kept its levels";
    EXPECT_TRUE(std::equal(merged.begin(), merged.end(), got[2].channels.begin()));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].number, i + 1);
    EXPECT_LE(got[0].at, got[2].at);
    EXPECT_EQ(store.InputCount, 1) << "the tick still finds the last one pending";

    store.HandArrivalsTo(nullptr);
    ASSERT_TRUE(store.StoreFrame(frame(full).data(), 1025));
    EXPECT_EQ(arrivals.frames().size(), 3u);
}

TEST_F(FrameStoreTest, ArrivalsComeWithoutTheStoresLockAndNumberedInTheOrderOfTheStores)
{
    RecordedArrivals arrivals;
    std::atomic<int> lockFree{0};
    arrivals.during = [&] {
        // Another thread may take FrameLock meanwhile: the tick never waits for an output.
        std::thread other([&] {
            if (store.FrameLock.try_lock()) {
                store.FrameLock.unlock();
                ++lockFree;
            }
        });
        other.join();
    };
    store.HandArrivalsTo(&arrivals);
    constexpr int PerSender = 200;
    auto sender = [&](std::uint8_t value) {
        const Bytes f = frame(Bytes(1024, value));
        for (int i = 0; i < PerSender; ++i)
            store.StoreFrame(f.data(), static_cast<std::int32_t>(f.size()));
    };
    std::thread a(sender, 0x11), b(sender, 0x22);
    a.join();
    b.join();

    std::vector<ArrivedFrame> got = arrivals.frames();
    ASSERT_EQ(got.size(), 2u * PerSender);
    EXPECT_EQ(lockFree.load(), 2 * PerSender);
    std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) { return x.number < y.number; });
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].number, i + 1) << "each number once";
        ASSERT_TRUE(std::all_of(got[i].channels.begin(), got[i].channels.end(),
                                [&](std::uint8_t v) { return v == got[i].channels[0]; }))
            << "a frame mixed with another";
    }
    // The highest number carries the frame stored last, the one the tick takes.
    ASSERT_TRUE(store.TakeFrame());
    EXPECT_EQ(got.back().channels[0], store.DmxFrame[0]);
}
