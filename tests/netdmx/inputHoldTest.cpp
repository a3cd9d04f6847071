// When the network outputs send the show player's levels: from its first frame on, and with a
// hold time, not while its frames have stopped for that long.
#include "netdmx/inputHold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using netdmx::InputHold;
using Change = InputHold::Change;
using namespace std::chrono_literals;
const InputHold::Clock::time_point T0 = InputHold::Clock::time_point{} + 1000s;

struct Step {
    std::optional<InputHold::Clock::duration> lastFrame;  // since T0; nothing: no frame yet
    InputHold::Clock::duration now;                       // since T0
    bool sends;
    Change change;
};

void expectSteps(std::optional<InputHold::Clock::duration> hold, const std::vector<Step>& steps)
{
    InputHold input(hold);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const auto lastFrame = step.lastFrame ? std::optional(T0 + *step.lastFrame) : std::nullopt;
        const InputHold::State state = input.at(lastFrame, T0 + step.now);
        EXPECT_EQ(state.sends, step.sends) << "step " << i;
        EXPECT_EQ(state.change, step.change) << "step " << i;
    }
}

TEST(InputHold, SendsNothingBeforeTheFirstFrameAndForEverAfterItWithoutAHoldTime)
{
    expectSteps(std::nullopt, {{std::nullopt, 0s, false, Change::None},
                               {std::nullopt, 3600s, false, Change::None},
                               {3600s, 3600s, true, Change::None},
                               {3600s, 90000s, true, Change::None}});
}

TEST(InputHold, StopsOnceTheHoldTimeHasPassedWithoutAFrameAndResumesWithTheNext)
{
    expectSteps(2s, {{std::nullopt, 0s, false, Change::None},
                     {1s, 1s, true, Change::None},
                     {1s, 2999ms, true, Change::None},
                     {1s, 3s, false, Change::Held},
                     {1s, 60s, false, Change::None},
                     {61s, 61s, true, Change::Resumed},
                     {61s, 62s, true, Change::None},
                     {61s, 63s, false, Change::Held}});
}

// The output's thread sleeps until the hold begins: it must not wake later than that, nor wait for
// a hold that never comes.
TEST(InputHold, NamesWhenTheHoldBegins)
{
    constexpr auto Never = InputHold::Clock::time_point::max();
    InputHold forEver(std::nullopt);
    EXPECT_EQ(forEver.beginsAt(T0), Never);
    InputHold input(2s);
    EXPECT_EQ(input.beginsAt(std::nullopt), Never) << "no frame yet";
    input.at(T0, T0);
    EXPECT_EQ(input.beginsAt(T0), T0 + 2s);
    input.at(T0, T0 + 2s);
    EXPECT_EQ(input.beginsAt(T0), Never) << "held already";
    input.at(T0 + 5s, T0 + 5s);
    EXPECT_EQ(input.beginsAt(T0 + 5s), T0 + 7s) << "resumed";
}

}  // namespace
