// tickProbe: the program with its output tick instrumented, for the tick-timing benchmark.
// It is the program's own entry with one difference: the tick handler first notes the time.
// At exit it prints one line "tick <nanoseconds>" per tick (steady clock).
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/mainUnit.h"
#include "app/version.h"

int main(int argc, char** argv)
{
    ui::Application app(argc, argv);
    app.setTitle(ApplicationTitle);
    std::vector<std::chrono::steady_clock::time_point> ticks;  // GUI thread only
    ticks.reserve(20000);
    auto* form = new TmainForm;
    form->tmrOUT.onTimer([form, &ticks] {
        ticks.push_back(std::chrono::steady_clock::now());
        form->tmrOUTTimer(form);
    });
    app.run(*form);
    delete form;
    for (const auto& tick : ticks)
        std::printf("tick %lld\n", static_cast<long long>(tick.time_since_epoch().count()));
    return 0;
}
