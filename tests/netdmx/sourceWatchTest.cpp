// The watch of other sources on our universes, step by step on a clock of the test's own: each
// source and universe told once when it appears and once when it goes, and a flood of made-up
// sources kept to the table's size and to one line.
#include "netdmx/sourceWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using netdmx::SourceEvent;
using netdmx::SourceKey;
using netdmx::SourceWatch;
using namespace std::chrono_literals;
using Kind = SourceEvent::Kind;

constexpr auto Timeout = 2500ms;

SourceKey key(std::uint8_t n)
{
    return SourceKey{n};
}

// One step: at a time since the start, a packet heard (or an end of stream), or a look for the
// silent ones, and what the watch says.
struct Step {
    enum class Do { Hear, End, Expire } what;
    std::chrono::milliseconds at;
    std::uint8_t source = 0;
    std::uint16_t universe = 0;
    std::vector<std::pair<Kind, std::uint16_t>> said = {};
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::string describe(std::uint8_t source)
{
    return "source " + std::to_string(source);
}

class SourceWatchScenario : public testing::TestWithParam<Scenario> {};

TEST_P(SourceWatchScenario, SaysEachChangeOnce)
{
    SourceWatch watch(Timeout);
    const auto start = SourceWatch::Clock::time_point{} + 1h;
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        std::vector<SourceEvent> events;
        if (step.what == Step::Do::Hear) {
            if (auto event = watch.heard(key(step.source), step.universe, describe(step.source), start + step.at))
                events.push_back(std::move(*event));
        } else if (step.what == Step::Do::End) {
            if (auto event = watch.ended(key(step.source), step.universe))
                events.push_back(std::move(*event));
        } else {
            events = watch.expire(start + step.at);
        }
        std::vector<std::pair<Kind, std::uint16_t>> said;
        for (const SourceEvent& event : events) {
            said.emplace_back(event.kind, event.universe);
            EXPECT_EQ(event.details, describe(step.what == Step::Do::Expire ? 1 : step.source))
                << "step " << i << ": the details as they were when it appeared";
        }
        EXPECT_EQ(said, step.said) << "step " << i;
    }
}

using Do = Step::Do;

INSTANTIATE_TEST_SUITE_P(
    Steps, SourceWatchScenario,
    testing::Values(
        Scenario{"AppearsOnceAndGoesAfterTheTimeoutOfSilence",
                 {{Do::Hear, 0ms, 1, 7, {{Kind::Appeared, 7}}},
                  {Do::Hear, 1000ms, 1, 7},
                  {Do::Expire, 3499ms, 0, 0},
                  {Do::Hear, 3400ms, 1, 7},
                  {Do::Expire, 5899ms},
                  {Do::Expire, 5900ms, 0, 0, {{Kind::Gone, 7}}},
                  {Do::Expire, 9000ms},
                  {Do::Hear, 9000ms, 1, 7, {{Kind::Appeared, 7}}}}},
        Scenario{"EachUniverseOnItsOwn",
                 {{Do::Hear, 0ms, 1, 7, {{Kind::Appeared, 7}}},
                  {Do::Hear, 100ms, 1, 8, {{Kind::Appeared, 8}}},
                  {Do::Hear, 2000ms, 1, 8},
                  {Do::Expire, 2500ms, 0, 0, {{Kind::Gone, 7}}},
                  {Do::Expire, 4500ms, 0, 0, {{Kind::Gone, 8}}}}},
        Scenario{"EndsAtOnceByItsOwnWordAndOnlyOnce",
                 {{Do::Hear, 0ms, 1, 7, {{Kind::Appeared, 7}}},
                  {Do::End, 100ms, 1, 7, {{Kind::Ended, 7}}},
                  {Do::End, 120ms, 1, 7},
                  {Do::Expire, 5000ms},
                  {Do::Hear, 6000ms, 1, 7, {{Kind::Appeared, 7}}}}},
        Scenario{"AnEndOfAStreamNeverSeenSaysNothing", {{Do::End, 0ms, 1, 7}, {Do::Expire, 5000ms}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceWatch, KeepsAtMostItsSizeAndSaysSoOnceUntilTheFloodHasPassed)
{
    SourceWatch watch(Timeout);
    const auto start = SourceWatch::Clock::time_point{} + 1h;
    const auto hear = [&](int source, std::chrono::milliseconds at) {
        SourceKey k{static_cast<std::uint8_t>(source), static_cast<std::uint8_t>(source >> 8)};
        return watch.heard(k, 1, "source " + std::to_string(source), start + at);
    };
    int appeared = 0;
    int full = 0;
    // A thousand made-up sources in a second, then a hundred more every second for 4 s.
    for (int source = 0; source < 1000; ++source)
        if (const auto event = hear(source, std::chrono::milliseconds(source))) {
            appeared += event->kind == Kind::Appeared;
            full += event->kind == Kind::Full;
            if (event->kind == Kind::Full) {
                EXPECT_EQ(event->details, "source 64") << "the first one refused";
            }
        }
    EXPECT_EQ(appeared, 64);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(watch.size(), SourceWatch::MaxSources);

    int gone = 0;
    for (int second = 1; second <= 4; ++second) {
        gone += static_cast<int>(watch.expire(start + std::chrono::seconds(second)).size());
        for (int source = 1000 + 100 * second; source < 1100 + 100 * second; ++source)
            EXPECT_FALSE(hear(source, std::chrono::seconds(second))) << "while the flood goes on, nothing more";
    }
    EXPECT_EQ(gone, 64) << "those told are told gone";
    EXPECT_EQ(watch.size(), 0u);

    // Quiet for the timeout after the last one refused: a source is told again.
    EXPECT_TRUE(watch.expire(start + 4s + Timeout - 1ms).empty());
    EXPECT_FALSE(hear(5000, 4s + Timeout - 1ms)) << "still within the flood";
    watch.expire(start + 4s + 2 * Timeout);
    const auto event = hear(5001, 4s + 2 * Timeout);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::Appeared);
}

TEST(SourceWatch, SaysWhenItsNextSourceGoesSilentAndWhenTheFloodIsOver)
{
    SourceWatch watch(Timeout);
    const auto start = SourceWatch::Clock::time_point{} + 1h;
    EXPECT_EQ(watch.nextExpiry(), SourceWatch::Clock::time_point::max()) << "nothing watched";
    watch.heard(key(1), 1, "one", start);
    watch.heard(key(2), 1, "two", start + 1s);
    EXPECT_EQ(watch.nextExpiry(), start + Timeout);
    watch.heard(key(1), 1, "one", start + 2s);
    EXPECT_EQ(watch.nextExpiry(), start + 1s + Timeout) << "a packet puts its source's end off";
    EXPECT_TRUE(watch.expire(watch.nextExpiry() - 1ms).empty()) << "nothing sooner";
    EXPECT_EQ(watch.expire(watch.nextExpiry()).size(), 1u);
    EXPECT_EQ(watch.nextExpiry(), start + 2s + Timeout);

    // Full: once the sources have gone, the end of the flood is due a timeout after the last refused.
    for (std::uint8_t source = 10; source < 10 + SourceWatch::MaxSources; ++source)
        watch.heard(key(source), 2, "flood", start + 3s);
    EXPECT_FALSE(watch.heard(key(200), 2, "refused", start + 4s));
    watch.expire(start + 3s + Timeout);
    EXPECT_EQ(watch.size(), 0u);
    EXPECT_EQ(watch.nextExpiry(), start + 4s + Timeout);
    watch.expire(watch.nextExpiry());
    EXPECT_EQ(watch.nextExpiry(), SourceWatch::Clock::time_point::max());
    EXPECT_TRUE(watch.heard(key(99), 1, "after", start + 4s + Timeout)) << "told again";
}

}  // namespace

