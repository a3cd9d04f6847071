#include "invariantBroken.h"

#include <cstdio>
#include <cstdlib>

void invariantBroken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
