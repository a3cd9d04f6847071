// What a fuzz target does when one of its rules breaks.
#pragma once

#include <cstdio>
#include <cstdlib>

// Aborts with a message: the fuzzer records the input as a crash.
[[noreturn]] inline void invariantBroken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
