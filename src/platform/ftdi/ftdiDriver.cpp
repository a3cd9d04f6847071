#include "platform/ftdi/ftdiDriver.h"

namespace ftdi {

namespace {
// Set by bind() before the window exists; read afterwards on the GUI thread only.
Driver* bound = nullptr;
}  // namespace

void bind(Driver& driver)
{
    bound = &driver;
}

Driver& driver()
{
    return bound != nullptr ? *bound : systemDriver();
}

}  // namespace ftdi
