// How a fuzz target reports an input that breaks one of its rules.
#pragma once

// Aborts with a message: the fuzzer records the input as a crash.
[[noreturn]] void invariantBroken(const char* what);
